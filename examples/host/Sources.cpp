#include "Sources.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "GraphCheck.h"
#include "Printable.h"
#include "SourceKind.h"

#include "backend_glsl/GLSLPerPixelFunctionsBackEndCompiler.h"
#include "backend_jex/Compilers.h"
#include "backend_jex/runtime/JEXPerPixelRuntime.h"
#include "backend_obc/OBCKernelAnalyzer.h"
#include "backend_obc/OBCPerPixelFunctionsBackEndCompiler.h"
#include "backend_obc/OBCPrettyPrinter.h"
#include "front_end/KernelFrontEndCompiler.h"
#include "front_end/LibraryFrontEndCompiler.h"
#include "graph/GraphCompiler.h"
#include "tarnir/model/Module.h"
#include "tarnir/passes/Pipeline.h"

namespace Host {

using namespace Tarn;
using namespace Tarn::DazedIdarodar;

namespace {

SharedPtr<Graph> readGraph(const std::string& path) {
    SharedPtr<Graph> pGraph = GraphCompiler(readFile(path, kGraphBound)).pGraph();
    report(pGraph->errorsAndWarnings(), path);
    return pGraph;
}

/// Refuses by name an option that would go unused: a graph names its kernels, and the libraries only serve a check.
void refuseWithGraph(const Command& command, const std::vector<std::string>& given, const std::string& option) {
    if (given.empty()) return;
    // A missing file or a folder is said to be so before anything is said of what it holds.
    openToRead(command.file);
    const std::string verb = command.what.empty() ? command.verb : command.verb + ' ' + command.what;
    throw std::runtime_error(command.file + " is a graph, with which " + verb + " takes no " + option);
}

/// What `concatenate` would say of a chain of one.
ConcatenatedOutput unfused(const KernelPtr& pKernel) {
    NameMap names;
    for (const auto& [name, info] : pKernel->kernelInterface().parameterMap()) names[name] = name;
    return {pKernel, {names}};
}

/// The host knows a graph by its name, as `check` does.
bool isGraph(const std::string& file) {
    return file.ends_with(".xml");
}

/// The text of a kernel's or a library's file; `what` names which, should the name be empty or a graph stand in its
/// place.
TarnString readSource(const std::string& file, const std::string& what) {
    if (file.empty()) throw std::runtime_error(what + "'s file needs a name");
    if (isGraph(file)) {
        // A missing file or a folder is said to be so before anything is said of what it holds.
        openToRead(file);
        throw std::runtime_error(file + " is a graph, not " + what +
                                 ": the host takes a graph with check and print graph");
    }
    return readFile(file, kSourceBound);
}

/// Whether the front end, reading a source as a kernel's, met the declaration of a function library, which it refuses
/// once the declaration has been read.
bool refusesLibrary(const Kernel& kernel) {
    constexpr std::string_view kKeyword = "'library' :";
    constexpr std::string_view kRefusal = "supported in library code only";
    return std::ranges::any_of(kernel.errorsAndWarnings(), [&](const ErrorWarningInfo& info) {
        return isError(info) && info.message.starts_with(kKeyword) && info.message.find(kRefusal) != TarnString::npos;
    });
}

/// Whether the source, which the front end has made into the kernel, declares a function library. The declaration's
/// keyword tells, even of a text that breaks off behind it. Where a directive leaves that unsure, the front end's
/// refusal tells of a declaration that it has read whole.
bool declaresLibrary(const TarnString& source, const Kernel& kernel) {
    const SourceKind kind = declaredKind(source);
    return kind == SourceKind::library || (kind == SourceKind::unsure && refusesLibrary(kernel));
}

/// Prints the diagnostics of the libraries of these files, each under its file, and throws if there is an error
/// among them.
void reportLibraries(const std::vector<std::string>& paths, const FunctionLibrary& libraries) {
    // A diagnostic names its library by its place in the list; one without a line, such as a circle of imports, is
    // about the libraries together, and may count them by their places, so they are listed in their order.
    std::string together = "the libraries (";
    for (std::size_t i = 0; i < paths.size(); ++i) together += (i ? ", " : "") + paths[i];
    together += ")";
    std::vector<std::string> faulty;
    for (const ErrorWarningInfo& info : libraries.errorsAndWarnings()) {
        const bool bOfOne = info.line != 0 && info.inputStringId >= 0 && info.inputStringId < std::ssize(paths);
        const std::string what = bOfOne ? paths[info.inputStringId] : together;
        std::cerr << printable(what) << ": " << printable(info) << '\n';
        if (bOfOne && isError(info) && std::ranges::find(faulty, what) == faulty.end()) faulty.push_back(what);
    }
    if (nErrors(libraries.errorsAndWarnings()) == 0) return;
    if (faulty.empty()) throw std::runtime_error("the libraries have errors");
    std::string names = faulty.front();
    for (std::size_t i = 1; i < faulty.size(); ++i) names += (i + 1 == faulty.size() ? " and " : ", ") + faulty[i];
    throw std::runtime_error(names + (faulty.size() == 1 ? " has errors" : " have errors"));
}

SharedPtr<const FunctionLibrary> compileLibraries(const std::vector<std::string>& paths,
                                                  const TarnVector<TarnString>& sources) {
    SharedPtr<const FunctionLibrary> pLibraries = LibraryFrontEndCompiler(sources).functionLibrary();
    reportLibraries(paths, *pLibraries);
    return pLibraries;
}

/// The sources of the command's libraries. A kernel is refused by name, and a byte-order mark as the kernel front end
/// refuses it; the library front end would read the mark as three unrelated errors.
TarnVector<TarnString> readLibraries(const Command& command) {
    TarnVector<TarnString> sources;
    for (const std::string& path : command.libraries) {
        const TarnString& source = sources.emplace_back(readSource(path, "a function library"));
        if (declaredKind(source) == SourceKind::kernel) {
            throw std::runtime_error(path +
                                     " is a kernel, not a function library: the host takes a kernel as its FILE "
                                     "or with --then");
        }
        // The kernel front end refuses UTF-8's byte-order mark before it reads anything else.
        constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
        if (source.starts_with(kByteOrderMark))
            report(KernelFrontEndCompiler(source).kernel()->errorsAndWarnings(), path);
    }
    return sources;
}

/// The kernel that the front end has made of a file's source, free of errors. A function library is refused by name.
KernelPtr validKernel(const std::string& file, const TarnString& source, const KernelPtr& pKernel) {
    if (declaresLibrary(source, *pKernel)) {
        throw std::runtime_error(file +
                                 " is a function library, not a kernel: a kernel takes it with `import` and the host "
                                 "with --library " +
                                 file);
    }
    report(pKernel->errorsAndWarnings(), file);
    return pKernel;
}

/// The chain of the command, whose first kernel is given; those of `--then` are fused behind it.
ConcatenatedOutput fuse(const Command& command, const KernelPtr& pFirst,
                        const SharedPtr<const FunctionLibrary>& pLibraries) {
    TarnVector<KernelPtr> kernels{pFirst};
    for (const std::string& file : command.fused) {
        const TarnString source = readSource(file, "a kernel");
        const KernelPtr pNext = validKernel(file, source, KernelFrontEndCompiler(source, pLibraries).kernel());
        report(canBeConcatenated(kernels.back(), pNext), "the fusion with " + file);
        kernels.push_back(pNext);
    }
    return command.fused.empty() ? unfused(pFirst) : concatenate(kernels);
}

std::string fusionName(const Command& command) {
    std::string name = "the fusion of " + command.file;
    for (const std::string& file : command.fused) name += " and " + file;
    return name;
}

OBCPerPixelCompiledFunctions compileByteCode(const Command& command) {
    const KernelPtr pKernel = compileKernel(command);
    const auto nReported = std::ssize(pKernel->errorsAndWarnings());
    OBCKernelAnalyzer().analyze(pKernel);
    const Diagnostics& all = pKernel->errorsAndWarnings();
    report({all.begin() + nReported, all.end()}, command.fused.empty() ? command.file : fusionName(command));
    return OBCPerPixelFunctionsBackEndCompiler(pKernel).perPixelCompiledFunctions();
}

}  // namespace

void report(const Diagnostics& diagnostics, const std::string& what) {
    for (const ErrorWarningInfo& info : diagnostics) std::cerr << printable(what) << ": " << printable(info) << '\n';
    if (nErrors(diagnostics) != 0) throw std::runtime_error(what + " has errors");
}

SharedPtr<const FunctionLibrary> compileLibraries(const Command& command) {
    return compileLibraries(command.libraries, readLibraries(command));
}

ConcatenatedOutput compileChain(const Command& command) {
    const TarnString source = readSource(command.file, "a kernel");
    const SharedPtr<const FunctionLibrary> pLibraries = compileLibraries(command);
    return fuse(command, validKernel(command.file, source, KernelFrontEndCompiler(source, pLibraries).kernel()),
                pLibraries);
}

KernelPtr compileKernel(const Command& command) {
    return compileChain(command).pKernel;
}

void check(const Command& command) {
    if (isGraph(command.file)) {
        refuseWithGraph(command, command.fused, "--then");
        return checkGraph(command);
    }
    // The file is read once: it may be a pipe. Whether it holds a kernel or a library, its declaration tells.
    const TarnString source = readSource(command.file, "a kernel or library");
    std::vector<std::string> paths = command.libraries;
    TarnVector<TarnString> sources = readLibraries(command);
    const SharedPtr<const FunctionLibrary> pLibraries = LibraryFrontEndCompiler(sources).functionLibrary();
    const KernelPtr pKernel = KernelFrontEndCompiler(source, pLibraries).kernel();
    if (!declaresLibrary(source, *pKernel)) {
        reportLibraries(paths, *pLibraries);
        fuse(command, validKernel(command.file, source, pKernel), pLibraries);
        return;
    }
    // A library is checked as a kernel's compile would take it, with the libraries it may import.
    if (!command.fused.empty()) throw std::runtime_error(command.file + " is a function library; --then takes kernels");
    paths.push_back(command.file);
    sources.push_back(source);
    compileLibraries(paths, sources);
}

void printInterface(const Command& command) {
    std::cout << compileKernel(command)->kernelInterface();
}

void printTree(const Command& command) {
    std::cout << compileKernel(command)->intermediateRepresentation();
}

void printGLSL(const Command& command) {
    // Naming the mode saves making a context in which to ask for it.
    const GLSLPerPixelFunctionsBackEndCompiler compiler(compileKernel(command), FLOAT16_FILTERING_IN_HARDWARE);
    std::cout << *compiler.perPixelCompiledFunctions();
}

void printByteCode(const Command& command) {
    std::cout << OBCPrettyPrinter(compileByteCode(command));
}

void writeByteCode(const Command& command) {
    const OBCProgram program = compileByteCode(command).binaryProgram();
    writeFile(command.out, std::string(program.begin(), program.end()));
}

void printIR(const Command& command) {
    const KernelPtr pKernel = compileKernel(command);
    const ir::ModulePtr pPerPixel = buildOptimizedModule(pKernel, ir::FrontEndToIRConverter::PerPixelFunctions);
    const ir::ModulePtr pPerFrame = buildOptimizedModule(pKernel, ir::FrontEndToIRConverter::PerFrameFunctions);
    std::cout << *pPerPixel;
    if (!pPerFrame->functions().empty()) std::cout << *pPerFrame;
}

void printSM4(const Command& command) {
    const KernelPtr pKernel = compileKernel(command);
    std::cout << *IR2JEXPerPixelFunctionsBackEndCompiler(pKernel).perPixelCompiledFunctions()
              << *IR2JEXPerFrameFunctionsBackEndCompiler(pKernel).perFrameCompiledFunctions();
}

void printAssembly(const Command& command) {
    const IR2JEXPerPixelFunctionsBackEndCompiler compiler(compileKernel(command));
    Tarn::SharedPtr<JEXRuntimeConstantsBase> pConstants;
    const JEXPerPixelRuntimeInit init(compiler.perPixelCompiledFunctions(), pConstants);
    JEXPerPixelRuntime(init).printDisasm(std::cout);
}

void printGraph(const Command& command) {
    refuseWithGraph(command, command.libraries, "--library");
    refuseWithGraph(command, command.fused, "--then");
    std::cout << *readGraph(command.file);
}

}  // namespace Host
