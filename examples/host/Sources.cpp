#include "Sources.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <vector>

#include "GraphCheck.h"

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

/// What `concatenate` would say of a chain of one.
ConcatenatedOutput unfused(const KernelPtr& pKernel) {
    NameMap names;
    for (const auto& [name, info] : pKernel->kernelInterface().parameterMap()) names[name] = name;
    return {pKernel, {names}};
}

/// Whether the source declares a function library: its first word behind the language version is `library`. A source
/// that begins with the preprocessor is read as a kernel.
bool declaresLibrary(std::string_view source) {
    const auto skipBlanks = [&] {
        for (;;) {
            source.remove_prefix(std::min(source.find_first_not_of(" \t\r\n\f\v"), source.size()));
            if (source.starts_with("//")) {
                source.remove_prefix(std::min(source.find('\n'), source.size()));
            } else if (source.starts_with("/*")) {
                source.remove_prefix(std::min(source.find("*/", 2), source.size() - 2) + 2);
            } else {
                return;
            }
        }
    };
    skipBlanks();
    if (source.starts_with('<')) source.remove_prefix(std::min(source.find('>'), source.size() - 1) + 1);
    skipBlanks();
    constexpr std::string_view kKeyword = "library";
    return source.starts_with(kKeyword) &&
           (source.size() == kKeyword.size() ||
            !(std::isalnum(static_cast<unsigned char>(source[kKeyword.size()])) || source[kKeyword.size()] == '_'));
}

/// The libraries of these files, all free of errors. Each diagnostic is printed under its file.
SharedPtr<const FunctionLibrary> compileLibraries(const std::vector<std::string>& paths,
                                                  const TarnVector<TarnString>& sources) {
    SharedPtr<const FunctionLibrary> pLibraries = LibraryFrontEndCompiler(sources).functionLibrary();

    // A diagnostic names its library by its place in the list; one without a line, such as a circle of imports, is
    // about the libraries together.
    std::vector<std::string> faulty;
    for (const ErrorWarningInfo& info : pLibraries->errorsAndWarnings()) {
        const bool bOfOne = info.line != 0 && info.inputStringId >= 0 && info.inputStringId < std::ssize(sources);
        const std::string what = bOfOne ? paths[info.inputStringId] : "the libraries";
        std::cerr << what << ": " << info << '\n';
        if (bOfOne && isError(info) && std::ranges::find(faulty, what) == faulty.end()) faulty.push_back(what);
    }
    if (nErrors(pLibraries->errorsAndWarnings()) == 0) return pLibraries;
    if (faulty.empty()) throw std::runtime_error("the libraries have errors");
    std::string names = faulty.front();
    for (std::size_t i = 1; i < faulty.size(); ++i) names += (i + 1 == faulty.size() ? " and " : ", ") + faulty[i];
    throw std::runtime_error(names + (faulty.size() == 1 ? " has errors" : " have errors"));
}

TarnVector<TarnString> readLibraries(const Command& command) {
    TarnVector<TarnString> sources;
    for (const std::string& path : command.libraries) sources.push_back(readFile(path, kSourceBound));
    return sources;
}

/// The chain of the command, whose first kernel has this source.
ConcatenatedOutput compileChain(const Command& command, const TarnString& source) {
    const SharedPtr<const FunctionLibrary> pLibraries = compileLibraries(command);
    const auto compile = [&](const std::string& file, const TarnString& text) {
        if (declaresLibrary(text)) {
            throw std::runtime_error(file +
                                     " is a function library, not a kernel: a kernel takes it with `import` and "
                                     "the host with --library " +
                                     file);
        }
        KernelPtr pKernel = KernelFrontEndCompiler(text, pLibraries).kernel();
        report(pKernel->errorsAndWarnings(), file);
        return pKernel;
    };

    TarnVector<KernelPtr> kernels{compile(command.file, source)};
    for (const std::string& file : command.fused) {
        const KernelPtr pNext = compile(file, readFile(file, kSourceBound));
        report(canBeConcatenated(kernels.back(), pNext), "the fusion with " + file);
        kernels.push_back(pNext);
    }
    return command.fused.empty() ? unfused(kernels.front()) : concatenate(kernels);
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
    for (const ErrorWarningInfo& info : diagnostics) std::cerr << what << ": " << info << '\n';
    if (nErrors(diagnostics) != 0) throw std::runtime_error(what + " has errors");
}

SharedPtr<const FunctionLibrary> compileLibraries(const Command& command) {
    return compileLibraries(command.libraries, readLibraries(command));
}

ConcatenatedOutput compileChain(const Command& command) {
    return compileChain(command, readFile(command.file, kSourceBound));
}

KernelPtr compileKernel(const Command& command) {
    return compileChain(command).pKernel;
}

void check(const Command& command) {
    if (command.file.ends_with(".xml")) return checkGraph(command);
    // The file is read once: it may be a pipe.
    const TarnString source = readFile(command.file, kSourceBound);
    if (!declaresLibrary(source)) {
        compileChain(command, source);
        return;
    }
    // A library is checked as a kernel's compile would take it, with the libraries it may import.
    if (!command.fused.empty()) throw std::runtime_error(command.file + " is a function library; --then takes kernels");
    std::vector<std::string> paths = command.libraries;
    paths.push_back(command.file);
    TarnVector<TarnString> sources = readLibraries(command);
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
    std::cout << *readGraph(command.file);
}

}  // namespace Host
