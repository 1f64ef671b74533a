/*
 * Checks `prepend`, which makes a kernel treat its four-channel input with one step before using
 * it: multiplying by alpha, dividing by alpha, or reordering channels. The main test compares the
 * result with the plain kernel run on an image already treated by an ordinary kernel. The others
 * cover byte code, deep trees, dependents, combination with `concatenate`, and refusals. Some
 * refusals throw, whereas a second step leaves an error on the kernel passed in.
 */
#include "Fixture.h"
#include "backend_obc/OBCKernelAnalyzer.h"
#include "backend_obc/OBCPerPixelFunctionsBackEndCompiler.h"
#include "backend_utils/FunctionCallTraverser.h"
#include "parser/tree/SyntaxTreeBuilder.h"
#include "support/ByteCodePlayer.h"
#include "support/Text.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using testing::ElementsAre;

// Each value is the index of the source channel that lands in that place: (2, 1, 0, 3) swaps red
// and blue.
DataFlow::ParameterSet swizzle(int r, int g, int b, int a) {
    return {parameter("_swizzleVar", int4(r, g, b, a))};
}

TEST(Prepend, EachStepOnOnePixel) {
    const KernelPtr pCopy = filter("dst = HERE;");
    const std::string before = printed(*pCopy);
    const ImageCPU pixel = makeImage(1, 4, {0.2, 0.4, 0.6, 0.5});
    // Colours are multiplied by the alpha of 0.5, and alpha itself stays: 0.2 becomes 0.1.
    expectPixels(prepend(pCopy, PreMultiply), sceneOf(pixel), {0.1, 0.2, 0.3, 0.5});
    expectPixels(prepend(pCopy, UnpreMultiply), sceneOf(pixel), {0.4, 0.8, 1.2, 0.5});
    // With an alpha of zero there is nothing to divide by, so the pixel must pass unchanged.
    expectPixels(prepend(pCopy, UnpreMultiply), sceneOf(makeImage(1, 4, {0.2, 0.4, 0.6, 0})), {0.2, 0.4, 0.6, 0});
    expectPixels(prepend(pCopy, Swizzle), sceneOf(pixel, swizzle(2, 1, 0, 3)), {0.6, 0.4, 0.2, 0.5});
    expectPixels(prepend(pCopy, Swizzle), sceneOf(pixel, swizzle(0, 0, 1, 2)), {0.2, 0.2, 0.4, 0.6});
    EXPECT_EQ(printed(*pCopy), before);

    // Indices far out of range may yield any value in their own channels, but the run must finish
    // and the two valid channels must be right.
    const Pixels wild = runKernel(Road::cpu, prepend(pCopy, Swizzle), sceneOf(pixel, swizzle(-1 << 30, 1, 1 << 30, 3)));
    EXPECT_THAT(wild, ElementsAre(testing::_, 0.4f, testing::_, 0.5f));

    const TIntermNodePtr pRoot = prepend(pCopy, PreMultiply)->pRoot();
    const TIntermNodePtr pBody = castNodeToAggregate(castNodeToAggregate(pRoot)->getSequence()[0])->getSequence()[1];
    // Pins the size of the function body, so that a step which starts to add more statements is
    // noticed.
    EXPECT_EQ(castNodeToAggregate(pBody)->getSequence().size(), 3u);
}

TEST(Prepend, EqualsThePlainKernelOnATreatedImage) {
    constexpr bool kHoisted = false, kCalled = true;
    // The flag says whether the prepended kernel calls a function that the plain one does not.
    // Lifting a sample out in front of its statement needs none, but is wrong where the sample
    // depends on something that happens within the statement. In `(d += 1.0) * AT(d, 0)` it would
    // read at 0 instead of 1; in `n != 0 ? AT(2 / n, 0) : HERE` it would divide by zero; a loop
    // condition must sample anew each time round.
    const std::pair<const char*, bool> kCases[] = {
        {"dst = AT(-1, 0) * 0.25 + AT(1, 0) * 0.75; if (HERE.r > 0.1) { float d = 1.0; dst -= AT(0, d); }", kHoisted},
        {"if (HERE.r > 0.2) dst = AT(1, 0); else if (AT(0, 1).g > 0.0) dst = -HERE; else dst = abs(HERE);", kHoisted},
        {"float d = sign(HERE.r), e = AT(d, 0).g; dst = mix(AT(sign(AT(d, 1).b), 0), HERE, e); HERE;", kHoisted},
        {"dst = HERE.g > 0.0 && AT(1, 0).g > 0.0 ? AT(0, 1) : AT(0, -1);", kHoisted},
        {"dst = HERE; for (int i = 0; i < 3; ++i) dst += AT(i, 0);", kHoisted},
        {"int i = 0; dst = AT(i++, 0) + 2.0 * AT(i++, 0); dst.a += float(i);", kHoisted},
        {"dst = fetch(src) - fetch(src).gbra;", kHoisted},
        {"int i = 0; while (i < 3 && AT(i, 0).r < 0.2) ++i; dst = float4(i);", kCalled},
        {"dst = float4(0); for (int i = 0; i < 3; dst += AT(i, 0)) ++i;", kCalled},
        {"float d = 0.0; dst = (d += 1.0) * AT(d, 0);", kCalled},
        {"float d = 1.0, e; dst = (e = d) * AT(++d, 0);", kCalled},
        {"float d = 0.0; dst = advance(d) * AT(d, 0);", kCalled},
        {"dst = float4(0); dst = mark() * AT(dst.r, 0);", kCalled},
        {"int i = 0; dst = HERE.r > 0.1 ? AT(++i, 0) : HERE; dst.a += float(i);", kCalled},
        {"int n = int(HERE.r > 9.0); dst = n != 0 ? AT(2 / n, 0) : HERE;", kCalled},
    };
    // The same three steps written as ordinary statements, which produce the treated image.
    const std::tuple<PrependOpcode, DataFlow::ParameterSet, const char*> kSteps[] = {
        {PreMultiply, {}, "dst = HERE; dst.rgb *= dst.a;"},
        {UnpreMultiply, {}, "dst = HERE; if (dst.a != 0.0) dst.rgb /= dst.a;"},
        {Swizzle, swizzle(1, 2, 3, 0), "dst = HERE.gbar;"},
    };
    for (const auto& [op, parameters, step] : kSteps) {
        const Scene scene = sceneOf(pattern(), parameters);
        const Scene treated =
            sceneOf(makeImage(scene.width, 4, runKernel(Road::cpu, filter(step), sceneOf(pattern()))));
        for (const auto& [statements, bCalled] : kCases) {
            SCOPED_TRACE(std::string(statements) + " after " + step);
            // Helpers with side effects for the cases above: `advance` changes its argument and
            // `mark` writes the output, while `fetch` receives the image as a parameter.
            const KernelPtr pPlain = filter(statements, R"(
                float4 fetch(image4 image) { return sampleNearest(image, outCoord()); }
                float advance(inout float x) { return x += 1.0; }
                float mark() { return dst.r = 1.0; })");
            const KernelPtr pPrepended = prepend(pPlain, op);
            expectPixels(pPrepended, scene, runKernel(Road::cpu, pPlain, treated));

            const auto calls = [](const KernelPtr& p) {
                return FunctionCallTraverser(p->pRoot()).calledFunctionNames();
            };
            // Compares the names called before and after, so the helpers of the plain kernel
            // cancel out.
            EXPECT_EQ(calls(pPrepended) != calls(pPlain), bCalled);
        }
    }
}

TEST(Prepend, AKernelStaysFitForByteCode) {
    for (const PrependOpcode op : {PreMultiply, UnpreMultiply}) {
        const KernelPtr pKernel = prepend(filter("dst = AT(-1, 0) - AT(1, 0); if (HERE.r > 0.1) dst += AT(0, 1);"), op);
        // Has to come before compiling: it leaves its findings on the kernel, and the test stops
        // there if it has any.
        OBCKernelAnalyzer().analyze(pKernel);
        ASSERT_THAT(errorsOf(pKernel->errorsAndWarnings()), testing::IsEmpty());
        const auto compiled = OBCPerPixelFunctionsBackEndCompiler(pKernel).perPixelCompiledFunctions();
        expectPixels(pKernel, sceneOf(pattern()), playByteCode(compiled.binaryProgram(), sceneOf(pattern())));
    }
}

TEST(Prepend, SurvivesDeepTrees) {
    // One tree nests through `else`, the other through a long sum, both kept a little under the
    // parser's depth limit. Prepending and cloning must cope with them; no pixels are run.
    for (const std::string& statements :
         {repeated("if (HERE.r > 9.0) dst = HERE; else ", SyntaxTreeBuilder::kMaxDepth / 2 - 10) + "dst = HERE;",
          "dst = HERE" + repeated(" + HERE", SyntaxTreeBuilder::kMaxDepth - 10) + ";"}) {
        EXPECT_TRUE(prepend(filter(statements), PreMultiply)->clone()->isValid());
    }
}

TEST(Prepend, LeavesInputsWithFewerChannelsAlone) {
    Scene scene = sceneOf(makeImage(1, 4, {0.2, 0.4, 0.6, 0.5}));
    scene.inputs.emplace("tint", makeImage(1, 3, {1, 2, 3}));
    const KernelPtr pKernel = filter("dst = HERE; dst.rgb += sampleNearest(tint, outCoord());", "input image3 tint;");
    // Only `src` is multiplied: 0.2 * 0.5 + 1 = 1.1. Had `tint` been treated too, there would be
    // no alpha to use.
    expectPixels(prepend(pKernel, PreMultiply), scene, {1.1, 2.2, 3.3, 0.5});
}

TEST(Prepend, SwizzleJoinsTheKernelsOwnDependents) {
    // The closing `return` is a trap: code for the matrix added after it would never run.
    const KernelPtr pKernel = prepend(filter("dst = HERE * d;", R"(
        parameter float p <defaultValue: 2.0;>;
        dependent float d;
        void evaluateDependents() { d = p; return; })"),
                                      Swizzle);
    EXPECT_EQ(pKernel->name(), "SwizzleTest");
    EXPECT_THAT(pKernel->kernelInterface().orderedParameters(), ElementsAre("p", "_swizzleVar"));
    EXPECT_THAT(pKernel->kernelInterface().orderedDependents(), ElementsAre("d", "_siwzzleMatrix"));
    // Pixel functions see the swizzle through the dependent matrix, not through the parameter
    // itself.
    EXPECT_TRUE(pKernel->kernelInterface().perPixelFunctionsParameterMap().empty());
    // Reversing (1, 2, 3, 4) gives (4, 3, 2, 1), and `d` doubles it.
    expectPixels(pKernel, sceneOf(makeImage(1, 4, {1, 2, 3, 4}), swizzle(3, 2, 1, 0)), {8, 6, 4, 2});
}

TEST(Prepend, CombinesWithFusionEitherWayRound) {
    const KernelPtr pDouble = filter("dst = HERE * 2.0;");
    const ImageCPU pixel = makeImage(1, 4, {1, 2, 3, 4});
    // The step applies once, ahead of the whole chain: (4, 8, 12, 4) after multiplying, then
    // doubled twice.
    expectPixels(prepend(concatenate(pDouble, pDouble).pKernel, PreMultiply), sceneOf(pixel), {16, 32, 48, 16});

    const ConcatenatedOutput fused = concatenate(prepend(pDouble, PreMultiply), prepend(pDouble, Swizzle));
    // Here the swizzle sits between the two kernels, and its parameter must be set under its new
    // name. The first kernel gives (8, 16, 24, 8), the swap (24, 16, 8, 8), and the last doubling
    // the result.
    expectPixels(fused.pKernel, sceneOf(pixel, {parameter(fused.nameMaps[1].at("_swizzleVar"), int4(2, 1, 0, 3))}),
                 {48, 32, 16, 16});
}

TEST(Prepend, Refusals) {
    // The second kernel has had no step at all; a local variable named `_swizzleVar` is enough to
    // be taken for one.
    for (const KernelPtr& pKernel :
         {prepend(filter("dst = HERE;"), PreMultiply), filter("float4 _swizzleVar = HERE; dst = _swizzleVar;")}) {
        // Returns the very kernel it was given, not a copy, with the error added to it.
        EXPECT_EQ(prepend(pKernel, UnpreMultiply), pKernel);
        EXPECT_THAT(errorsOf(pKernel->errorsAndWarnings()),
                    ElementsAre("0: multiple prepending operation not allowed."));
    }

    // Takes the step as an int, so that a value outside the known ones can be passed.
    const auto errorOf = [](const KernelPtr& pKernel, int op = PreMultiply) {
        return internalErrorOf([&] { prepend(pKernel, static_cast<PrependOpcode>(op)); });
    };
    EXPECT_EQ(errorOf(tryCompileKernel("kernel")), "pK->isValid(): only a valid kernel takes a step");
    // `src` has four channels and is declared first, yet `a` decides. The three-channel `tint` in
    // the earlier test was accepted; unlike `a`, its name sorts after `src`.
    EXPECT_EQ(errorOf(filter("dst = HERE;", "input image3 a;")),
              "nChannels_ == 4: a step goes before an input of four channels");
    // Without any input the same condition fails, so the message is the same.
    EXPECT_EQ(errorOf(compileKernel(pixelKernelSource("dst = float4(1);"))),
              "nChannels_ == 4: a step goes before an input of four channels");
    EXPECT_EQ(errorOf(filter("dst = HERE;"), 3), "unsupported prepend op code");
}

}  // namespace
}  // namespace Tarn::Test
