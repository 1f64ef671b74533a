/*
 * Takes one text through the compiler, both as a kernel with libraries and as a general-purpose
 * program. A valid kernel is printed and sent to the GLSL, byte-code and CPU back ends, and
 * kernels derived from it by cloning, fusing or prepending then go the same way. The back-end
 * calls run inside allowingRefusals, which drops the known refusals and lets other exceptions out.
 */
#include <span>

#include "Vornik.h"
#include "backend_obc/OBCKernelAnalyzer.h"
#include "backend_obc/OBCPerPixelFunctionsBackEndCompiler.h"
#include "backend_obc/OBCPrettyPrinter.h"
#include "concatenation/Concatenation.h"
#include "fuzz/Refusals.h"
#include "fuzz/Targets.h"
#include "parser/tree/Nodes.h"
#include "parser/tree/Traverser.h"
#include "support/Expect.h"
#include "support/Roads.h"

namespace Tarn::Test {

using namespace DazedIdarodar;

namespace {

/// Only a loop can keep a program from ending.
bool isSureToEnd(TIntermNode& root) {
    bool bLoops = false;
    forEachNode<TIntermLoop>(root, [&](TIntermLoop&) { bLoops = true; });
    return !bLoops;
}

/// The width leaves a last group of pixels that is not full.
Scene sceneFor(const KernelInterface& kernelInterface) {
    // There are 5 * 2 = 10 pixels, so an input with four channels needs 40 floats, all of them
    // 0.5.
    Scene scene{.width = 5, .height = 2};
    for (const auto& [name, input] : kernelInterface.inputMap())
        scene.inputs.emplace(name.c_str(), makeImage(5, input.channels, Pixels(10 * input.channels, 0.5f)));
    return scene;
}

void tryCPU(const KernelPtr& pKernel, Road road) {
    using PerPixelCompiler = IR2JEXPerPixelFunctionsBackEndCompiler;
    const KernelInterface& kernelInterface = pKernel->kernelInterface();
    // A kernel without outputs or with a loop is compiled but not run, because a loop might never
    // end and would hang the target.
    if (kernelInterface.outputMap().empty() || !isSureToEnd(*pKernel->pRoot())) {
        PerPixelCompiler(pKernel, road == Road::cpuSIMD ? PerPixelCompiler::SIMDImageOptimization
                                                        : PerPixelCompiler::NoImageOptimization);
        return;
    }
    // Only the runtime exception is dropped here. An InternalException passes on to
    // allowingRefusals in the caller.
    try {
        runKernel(road, pKernel, sceneFor(kernelInterface));
    } catch (const CPURuntimeException&) {
        // The kernel has divided by zero.
    }
}

void tryByteCode(const KernelPtr& pKernel) {
    OBCKernelAnalyzer().analyze(pKernel);
    // The analysis can find the kernel unfit for byte code and mark it invalid, in which case
    // there is nothing to compile.
    if (pKernel->isValid())
        printed(OBCPrettyPrinter(OBCPerPixelFunctionsBackEndCompiler(pKernel).perPixelCompiledFunctions()));
}

void tryBackEnds(const KernelPtr& pKernel, Road cpuRoad) {
    TIntermNode& root = *pKernel->pRoot();
    allowingRefusals(BackEnd::glsl, root,
                     [&] { GLSLPerPixelFunctionsBackEndCompiler(pKernel, FLOAT16_FILTERING_IN_SHADER); });
    // The analysis may leave its kernel invalid, so it works on a clone and the CPU compiles below
    // still get the kernel as it was.
    allowingRefusals(BackEnd::byteCode, root, [&] { tryByteCode(pKernel->clone()); });
    allowingRefusals(BackEnd::cpu, root, [&] { IR2JEXPerFrameFunctionsBackEndCompiler{pKernel}; });
    // Per-frame and per-pixel code are tried in separate calls, so that a refusal of the first
    // does not skip the second.
    allowingRefusals(BackEnd::cpu, root, [&] { tryCPU(pKernel, cpuRoad); });
}

KernelPtr fused(const KernelPtr& pFirst, const KernelPtr& pSecond) {
    if (nErrors(canBeConcatenated(pFirst, pSecond)) != 0) return nullptr;
    // This stays null if concatenate throws a permitted refusal, so callers see the same result as
    // for kernels that cannot be concatenated.
    KernelPtr pFused;
    allowingRefusals(BackEnd::fusion, *pFirst->pRoot(), [&] { pFused = concatenate(pFirst, pSecond).pKernel; });
    return pFused;
}

KernelPtr neighbour() {
    return compileKernel(
        pixelKernelSource("dst = gain * sampleNearest(src, outCoord());", "input image4 src; parameter float gain;"));
}

KernelPtr prepended(const KernelPtr& pKernel, PrependOpcode op) {
    const KernelInterface::InputMap& inputs = pKernel->kernelInterface().inputMap();
    // Kernels whose first input does not have four channels are left out, as are those without
    // inputs.
    if (inputs.empty() || inputs.begin()->second.channels != 4) return nullptr;
    // A refusal spoils the kernel that was given.
    const KernelPtr pPrepended = prepend(pKernel->clone(), op);
    return pPrepended->isValid() ? pPrepended : nullptr;
}

/// The ways to make a kernel from a kernel. Each gives null where it does not apply.
constexpr KernelPtr (*kDerivations[])(const KernelPtr&) = {
    [](const KernelPtr& p) { return p->clone(); },
    [](const KernelPtr& p) { return fused(p, neighbour()); },
    [](const KernelPtr& p) { return fused(neighbour(), p); },
    [](const KernelPtr& p) {
        // Fusing p with the fused pair makes a chain of three copies. If the first fusion gives
        // null, there is no pair to go on with.
        const KernelPtr pTwice = fused(p, p);
        return pTwice ? fused(p, pTwice) : nullptr;
    },
    [](const KernelPtr& p) { return prepended(p, UnpreMultiply); },
    [](const KernelPtr& p) { return prepended(p, Swizzle); },
};

void tryKernel(const TarnString& source, const SharedPtr<const FunctionLibrary>& pLibraries) {
    const KernelPtr pKernel = KernelFrontEndCompiler(source, pLibraries).kernel();
    printed(pKernel->errorsAndWarnings());
    if (!pKernel->isValid()) return;

    printed(*pKernel);
    // The kernel itself takes the SIMD road and the derived ones below take the plain CPU road, so
    // one input exercises both.
    tryBackEnds(pKernel, Road::cpuSIMD);

    // As a span, the list can be narrowed to one entry. For a source of 13 characters and six
    // derivations, 13 % 6 = 1 picks the fusion in front of neighbour.
    std::span derivations{kDerivations, std::size(kDerivations)};
#ifdef FUZZING
    // A fuzzer gains more from many quick runs than from few thorough ones.
    derivations = derivations.subspan(source.size() % derivations.size(), 1);
#endif
    for (const auto derive : derivations) {
        if (const KernelPtr pDerived = derive(pKernel)) tryBackEnds(pDerived, Road::cpu);
    }
}

void tryGeneralPurpose(const TarnString& source) {
    // The names and types are fixed, so a program reaches these values only by using the same
    // names, such as x or table.
    const TarnVector<ParameterNameType> inputs = {
        {"x", Type::FLOAT}, {"n", Type::INT}, {"v", Type::FLOAT3}, {"m", Type::FLOAT2X2}, {"table", {Type::FLOAT, 4}}};
    const TarnVector<ParameterNameType> outputs = {
        {"y", Type::FLOAT}, {"flags", Type::BOOL2}, {"turn", Type::FLOAT3X3}, {"list", {Type::FLOAT, 3}}};
    const auto pProgram = GeneralPurposeFrontEndCompiler(source, inputs, outputs).pIntermediate();
    // The root is checked as well, since the back end call below dereferences it.
    if (nErrors(pProgram->errorsAndWarnings()) != 0 || !pProgram->pRoot()) return;

    // The text is not used; asking for it exercises the code that builds it.
    pProgram->intermediateRepresentation();
    allowingRefusals(BackEnd::cpu, *pProgram->pRoot(),
                     [&] { IR2JEXGeneralPurposeBackEndCompiler(pProgram, "evaluateParameters"); });
}

}  // namespace

void fuzzSource(std::string_view text) {
    TarnVector<TarnString> libraries;
    // For "A\fB\fK" the libraries are A and B, and K remains as the source. A text without a form
    // feed is all source.
    for (std::size_t end; (end = text.find('\f')) != text.npos; text.remove_prefix(end + 1))
        libraries.emplace_back(text.substr(0, end));
    const TarnString source(text);

    // The extractor gets the source before it is known to compile, so it has to cope with broken
    // text too.
    KernelFrontEndMetadataExtractor{source};
    tryKernel(source, LibraryFrontEndCompiler(libraries).functionLibrary());
    tryGeneralPurpose(source);
}

}  // namespace Tarn::Test
