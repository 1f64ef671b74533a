/*
 * Checks that `concatenate` turns a list of kernels into one that gives the same pixels as running
 * them one after another. The expected pixels come from `runInTurn`, which uses the cpu road
 * alone, while `expectPixels` runs the fused kernel on all of `kRoads`. `blur` and `square` share
 * their names on purpose, so that fusing them needs renaming. Other tests pin the new names, the
 * maps that lead to them, the region functions, and the texts with which a pair or a list is
 * refused.
 */
#include "Fixture.h"
#include "backend_jex/Compilers.h"
#include "backend_jex/runtime/JEXPerFrameRuntime.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using testing::ElementsAre;
using Kernels = TarnVector<KernelPtr>;

/// The pixels of running each kernel on the output of the one before.
Pixels runInTurn(const Kernels& kernels, Scene scene) {
    // Stays empty if there are no kernels, as no step then fills it.
    Pixels pixels;
    for (const KernelPtr& pKernel : kernels) {
        pixels = runKernel(Road::cpu, pKernel, scene);
        // The width stays that of the scene, but the channel count is the one this kernel puts
        // out, so a chain may change it on the way.
        ImageCPU image =
            makeImage(scene.width, pKernel->kernelInterface().outputMap().begin()->second.channels, pixels);
        // Drops all other inputs, so only the first kernel may read images besides `src`. The
        // parameters stay in the scene and are handed to each kernel under the names it declares.
        scene.inputs = {{"src", image}};
    }
    return pixels;
}

// Both sides get the same scene, although fusion renames the parameters. The kernels passed here
// therefore rely on default values or have no parameters that matter to the pixels.
void expectFusedEqualsInTurn(const Kernels& kernels, const Scene& scene = sceneOf(pattern())) {
    expectPixels(concatenate(kernels).pKernel, scene, runInTurn(kernels, scene));
}

// Reads two neighbours besides its own pixel, so it is not pointwise and can only stand first in a
// chain. With the default gain, `weight` is 0.9 / 3 = 0.3.
KernelPtr blur() {
    return filter("dst = shape(AT(-1, 0)) + shape(HERE) + shape(AT(0, 1));", R"(
        parameter float gain <defaultValue: 0.9;>;
        dependent float weight;
        float4 shape(float4 v) { return v * weight; }
        void evaluateDependents() { weight = gain / 3.0; })");
}

KernelPtr square() {
    return filter("dst = shape(abs(HERE) * HERE * gain);", R"(
        parameter float gain <defaultValue: 2.0;>;
        dependent float4 weight;
        float4 shape(float4 v) { return v + weight; }
        void evaluateDependents() { weight = float4(gain, 0.0, 1.0, -gain); })");
}

TEST(Fusion, APairWithTheSameNamesEqualsTheTwoInTurnAndLeavesThemAlone) {
    const KernelPtr pBlur = blur(), pSquare = square();
    // Printed before fusing, because renaming inside the shared trees instead of in copies would
    // show up only in the originals.
    const std::string before = printed(*pBlur) + printed(*pSquare);
    const KernelPtr pFused = concatenate(pBlur, pSquare).pKernel;

    EXPECT_EQ(printed(*pBlur) + printed(*pSquare), before);
    expectPixels(pFused, sceneOf(pattern()), runInTurn({pBlur, pSquare}, sceneOf(pattern())));
    EXPECT_EQ(pFused->name(), "_concatenatedKernel");
    // The suffix tells which kernel a name came from: _1 for the first, _2 for the second.
    EXPECT_THAT(pFused->kernelInterface().dependentMap(),
                ElementsAre(testing::Key("weight_1"), testing::Key("weight_2")));
    EXPECT_THAT(pFused->kernelInterface().orderedParameters(), ElementsAre("gain_1", "gain_2"));
    EXPECT_THAT(pFused->kernelInterface().orderedDependents(), ElementsAre("weight_1", "weight_2"));
    EXPECT_TRUE(pFused->errorsAndWarnings().empty());
    // `square` alone would be pointwise; the neighbours that `blur` reads decide for the pair.
    EXPECT_FALSE(pFused->pointwise());
}

TEST(Fusion, TheFirstKernelMayWriteItsOutputInAnyFunction) {
    // The output is read and written by helpers as well as by the main function, so whatever holds
    // it in the fused kernel must be visible to them all. With red above zero, a green of 0.8
    // becomes 0.4 in `dim` and 0.2 through `halved`.
    const KernelPtr pDim = filter("dst = HERE; if (HERE.r > 0.0) dim(); dst.g = halved();",
                                  "void dim() { dst *= 0.5; } float halved() { return dst.g * 0.5; }");
    expectFusedEqualsInTurn({pDim, square()});
    // As the middle kernel, it has its output both read by the next one and written by its own
    // helpers, whose names now occur three times.
    expectFusedEqualsInTurn({pDim, pDim, pDim});
}

TEST(Fusion, RenamesAParameterThatWouldTakeTheNameOfAnImageAndKeepsTheirOrder) {
    // The plain suffix would turn `a` into `a_1`, which is an image here, so it has to become
    // `a_1_1`. The image `gain_2` stands in the way of the second kernel's `gain` in the same
    // manner.
    const KernelPtr pFirst =
        filter("dst = HERE * a + sampleNearest(a_1, outCoord()) * x - sampleNearest(gain_2, outCoord());", R"(
            input image4 a_1; input image4 gain_2;
            parameter float x <defaultValue: 3.0;>; parameter float a <defaultValue: 0.5;>;)");
    // Here the output blocks a name: `x` of the first kernel cannot become `x_1`. The parameter
    // `a_1` also shares its name with an image of the first kernel.
    const KernelPtr pSecond = compileKernel(kernelSource(R"(
        input image4 src; output pixel4 x_1;
        parameter float gain <defaultValue: 1.5;>; parameter float a_1 <defaultValue: -0.25;>;
        void evaluatePixel() { x_1 = sampleNearest(src, outCoord()) * gain + a_1; })"));
    Scene scene = sceneOf(pattern());
    // Five by three pixels of four channels make the 60 values.
    scene.inputs.emplace("a_1", makeImage(5, 4, Pixels(60, 0.75f)));
    scene.inputs.emplace("gain_2", pattern());

    const ConcatenatedOutput fused = concatenate(pFirst, pSecond);
    expectPixels(fused.pKernel, scene, runInTurn({pFirst, pSecond}, scene));
    EXPECT_THAT(fused.nameMaps,
                ElementsAre(NameMap{{"a", "a_1_1"}, {"x", "x_1_1"}}, NameMap{{"a_1", "a_1_2"}, {"gain", "gain_2_2"}}));
    // Declaration order counts, not the alphabet: `x` was declared before `a`, and the first
    // kernel's parameters precede the second's.
    EXPECT_THAT(fused.pKernel->kernelInterface().orderedParameters(),
                ElementsAre("x_1_1", "a_1_1", "gain_2_2", "a_1_2"));
}

TEST(Fusion, ReplacesASampleWhereverItStands) {
    // Places where the second kernel may read its input: twice in one expression, as a component,
    // in a condition, under an index, as an argument, inside a helper, and in the head of a loop.
    // The loop ends because its step is at least 0.3.
    const char* kSeconds[] = {
        "dst = HERE * HERE;",
        "dst = float4(HERE.a, HERE.r, 1.0, length(HERE));",
        "dst = HERE.r > 0.1 ? HERE : -HERE;",
        "dst = HERE; if (HERE[1] > 0.1) dst = twice(HERE); else dst += fetch();",
        "dst = HERE; for (float x = HERE.r; x < HERE.g + 1.0; x += abs(HERE.b) + 0.3) dst += HERE;",
    };
    for (const char* second : kSeconds) {
        SCOPED_TRACE(second);
        expectFusedEqualsInTurn({blur(), filter(second,
                                                "float4 twice(float4 v) { v += v; return v; }"
                                                "float4 fetch() { return HERE; }")});
    }
}

TEST(Fusion, TheFirstKernelSeesThePixelSizeOfTheFinalOutput) {
    // This kernel's `dst` is no longer an output once fused, yet its size must still be known. An
    // extent of 2 by 0.5 has the aspect ratio 4, so the kernel gives (2, 0.5, 4, 1), which the
    // second one doubles.
    const KernelPtr pFirst = filter("dst = float4(pixelSize(dst).x, pixelSize(dst).y, pixelAspectRatio(dst), 1.0);");
    Scene scene = sceneOf(makeImage(1, 4, {0, 0, 0, 0}));
    scene.pixelExtent = float2(2, 0.5f);
    expectPixels(concatenate(pFirst, filter("dst = 2.0 * HERE;")).pKernel, scene, {4, 1, 8, 2});
}

TEST(Fusion, KeepsWhatEitherKernelNeeds) {
    // The early return must end only this kernel's part: were it copied as it stands, the second
    // kernel would never run.
    const KernelPtr pPlain = filter("dst = HERE.bgra + 0.5; return; dst = HERE;");
    const KernelPtr pRamp = filter("dst = HERE * outCoord().x;");
    const KernelPtr pConstant = compileKernel(pixelKernelSource("dst = float4(1, 2, 3, 4);"));
    // Has an `evaluateDependents` but no dependents, so the function must be carried along without
    // anything to set.
    const KernelPtr pNeedless = filter("dst = HERE;", "void evaluateDependents() { float unused = 1.0; }");
    // Asks for the size of `src` both per pixel and while computing a dependent.
    const KernelPtr pSized = filter("dst = float4(pixelSize(src).x, pixelAspectRatio(src), width, 1.0);",
                                    "dependent float width; void evaluateDependents() { width = pixelSize(src).y; }");
    // A dependent array filled by a loop: the table holds 2 and 3, and pixels with red above zero
    // take the 3.
    const KernelPtr pCurve = filter("dst = HERE * table[int(HERE.r > 0.0)];", R"(
        dependent float table[2];
        void evaluateDependents() { for (int i = 0; i < 2; ++i) table[i] = float(i + 2); })");

    expectFusedEqualsInTurn({pPlain, square()});
    expectFusedEqualsInTurn({blur(), pPlain});
    expectFusedEqualsInTurn({pNeedless, square(), pNeedless});
    expectFusedEqualsInTurn({pCurve, pCurve, pCurve});
    // The first kernel has no input, so the scene names only a width.
    expectFusedEqualsInTurn({pConstant, pRamp}, {.width = 3});
    // Only the second kernel calls `outCoord()`, and its use must be recorded for the whole.
    // Calling it does not cost the pair its pointwise state.
    EXPECT_TRUE(concatenate(pConstant, pRamp).pKernel->kernelInterface().callsOutCoord());
    EXPECT_TRUE(concatenate(pPlain, pRamp).pKernel->pointwise());

    Scene scene = sceneOf(pattern());
    // An extent other than one by one, so that losing it would show. `pSized` stands first because
    // `runInTurn` passes it the original image, giving (2, 4, 0.5, 1).
    scene.inputs.at("src").setPixelExtent(float2(2.0f, 0.5f));
    expectFusedEqualsInTurn({pSized, square()}, scene);
}

TEST(Fusion, HandsOnAnyNumberOfChannels) {
    const auto convert = [](const std::string& in, const std::string& out, const std::string& value) {
        return compileKernel(kernelSource("input image" + in + " src; output pixel" + out +
                                          " dst; void evaluatePixel() { pixel" + in +
                                          " p = sampleNearest(src, outCoord()); dst = " + value + "; }"));
    };
    // Traced for (1, 2, 3, 4): the steps give (3, 2, 4), then 3 - 4 = -1, then (-1, 1), and
    // finally (-1, 1, 1, -1).
    expectFusedEqualsInTurn({convert("4", "3", "p.bga"), convert("3", "1", "p.r - p.b"),
                             convert("1", "2", "float2(p, p * p)"), convert("2", "4", "p.xyyx")});
}

TEST(Fusion, BothMayImportOneLibrary) {
    const std::string library = R"(<languageVersion: 1.0;> library L {
        float4 bend(float4 v) { float4 w = v * v; return w - v; } })";
    const KernelPtr pKernel = compileKernel(R"(<languageVersion: 1.0;>
        kernel K <namespace: "t"; vendor: "v"; version: 1;> { import L; input image4 src; output pixel4 dst;
            void evaluatePixel() { dst = L::bend(sampleNearest(src, outCoord())); } })",
                                            {library});
    // Both sides bring along the same `L::bend`, which must not clash with itself in the result.
    expectFusedEqualsInTurn({pKernel, pKernel});
}

TEST(Fusion, AChainIsSetThroughItsMaps) {
    const Kernels kernels = {filter("dst = AT(1, 0) * a;", "parameter float a;"),
                             filter("dst = HERE + b;", "parameter float b;"),
                             filter("dst = HERE * HERE * c;", "parameter float c;")};
    const ConcatenatedOutput chain = concatenate(kernels);
    // The names show that the list is fused from the left: `a` and `b` get _1 and _2 in the first
    // fusion, then both get _1 as parts of the first kernel in the next. `c` takes part only once.
    EXPECT_THAT(chain.pKernel->kernelInterface().orderedParameters(), ElementsAre("a_1_1", "b_2_1", "c_2"));
    using DazedIdarodar::operator<<;
    std::ostringstream text;
    // The second list of maps starts with an empty one, which prints nothing, not even its index.
    text << canBeConcatenated(kernels) << chain.nameMaps << TarnVector<NameMap>{{}, {{"x", "x_2"}}};
    EXPECT_EQ(text.str(),
              "( F T T )\nkernel index: 0\n  a --> a_1_1\nkernel index: 1\n  b --> b_2_1\nkernel index: 2\n"
              "  c --> c_2\nkernel index: 1\n  x --> x_2\n");

    // Goes through the maps because the fused kernel no longer knows the names `a`, `b` and `c`.
    // Each map leads from the name as written straight to the final one.
    const DataFlow::ParameterSet values{parameter(chain.nameMaps[0].at("a"), 2.0f),
                                        parameter(chain.nameMaps[1].at("b"), 3.0f),
                                        parameter(chain.nameMaps[2].at("c"), 4.0f)};
    // The reference has the same values written in as constants, so it needs no parameters.
    const Kernels withConstants = {filter("dst = AT(1, 0) * 2.0;"), filter("dst = HERE + 3.0;"),
                                   filter("dst = HERE * HERE * 4.0;")};
    expectPixels(chain.pKernel, sceneOf(pattern(), values), runInTurn(withConstants, sceneOf(pattern())));
}

TEST(Fusion, ALongChainEqualsItsKernelsInTurn) {
    constexpr int kLength = 40;
    Kernels kernels;
    for (int i = 0; i < kLength; ++i) {
        // Gains cycle through 0.9, 1.0 and 1.1, biases from -0.02 to 0.02; kernel 4 gets 1.0 and
        // 0.02. Three gains in a row multiply to 0.99, which keeps the pixels in range along the
        // whole chain.
        const std::string gain = std::to_string(0.9 + i % 3 * 0.1), bias = std::to_string((i % 5 - 2) * 0.01);
        kernels.push_back(
            filter("dst = HERE * gain + float4(" + bias + ");", "parameter float gain <defaultValue: " + gain + ";>;"));
    }
    expectFusedEqualsInTurn(kernels);
}

TEST(Fusion, AFusedKernelMayComeSecond) {
    const KernelPtr pShift = filter("dst = HERE.gbar - 0.25;");
    // The second operand is itself a fusion, allowed because both of its parts are pointwise. The
    // two operands both carry a `gain_1` by now, so suffixed names have to be told apart once
    // more.
    const KernelPtr pFused =
        concatenate(concatenate(blur(), pShift).pKernel, concatenate(square(), pShift).pKernel).pKernel;
    expectPixels(pFused, sceneOf(pattern()), runInTurn({blur(), pShift, square(), pShift}, sceneOf(pattern())));
}

TEST(Fusion, TheFirstKernelKeepsItsInputsAndRegionFunctions) {
    // The region functions depend on which image is asked about: `mask` needs a margin of `reach`,
    // `src` none.
    const KernelPtr pFirst = filter("dst = HERE - 2.0 * sampleNearest(mask, outCoord());", R"(
        input image4 mask;
        parameter float reach;
        region needed(region r, imageRef image) { return outset(r, float2(image == mask ? reach : 0.0)); }
        region generated() { return dod(mask); })");
    Scene scene = sceneOf(pattern());
    scene.inputs.emplace("mask", makeImage(2, 4, Pixels(16, 0.25f)));
    expectFusedEqualsInTurn({pFirst, square()}, scene);

    SharedPtr<JEXRuntimeConstantsBase> pConstants;
    JEXPerFrameRuntime runtime(
        IR2JEXPerFrameFunctionsBackEndCompiler(concatenate(pFirst, filter("dst = HERE;")).pKernel)
            .perFrameCompiledFunctions(),
        pConstants);
    // `wide` is `unit` grown by 3 on all sides, the value given to `reach_1` below. It serves both
    // as the domain of `mask` and as the region expected to be needed from it.
    const BoundingRegion unit({0, 0}, {1, 1}), wide({-3, -3}, {4, 4});
    const JEXPerFrameRuntime::DomainMap domains{{"src", unit}, {"mask", wide}};
    const DataFlow::ParameterSet parameters{parameter("reach_1", 3.0f)};
    const auto pSizes = makeShared<InputOutputImagePixelExtentSet>();
    pSizes->inputs["src"] = pSizes->inputs["mask"] = pSizes->outputs["dst"] = float2(1.0f);
    EXPECT_EQ(printed(runtime.needed(unit, "src", domains, parameters, {}, pSizes)), printed(unit));
    // Would give `unit` if the comparison with `mask` or the renamed `reach` were lost in the
    // fusion.
    EXPECT_EQ(printed(runtime.needed(unit, "mask", domains, parameters, {}, pSizes)), printed(wide));
    EXPECT_EQ(printed(runtime.generated(domains, parameters, {}, pSizes)), printed(wide));
}

TEST(Fusion, GivesEveryReasonForARefusal) {
    const KernelPtr pCopy = filter("dst = HERE;");
    const KernelPtr pInvalid = tryCompileKernel("kernel");
    // Writes its output only in a function that nothing calls, which does not count as having one.
    const KernelPtr pSilent = compileKernel(pixelKernelSource("float x = 0.0;", "void unused() { dst = float4(0); }"));
    const KernelPtr pGrey = compileKernel(kernelSource("output float dst; void evaluatePixel() { dst = 1.0; }"));
    const KernelPtr pReadsDst = compileKernel(kernelSource(
        "input image4 dst; output pixel4 o; void evaluatePixel() { o = sampleNearest(dst, outCoord()); }"));
    const std::string notPointwise = "0: Can't concatenate: second kernel is not pointwise!";

    // The reasons must match in text, number and order. `pSilent` with `blur` breaks two rules and
    // gets two reasons, while a pair of invalid kernels gets a single one.
    const std::tuple<KernelPtr, KernelPtr, std::vector<std::string>> kCases[] = {
        {pInvalid, pInvalid, {"0: Invalid input"}},
        {pCopy, nullptr, {"0: Invalid input"}},
        {pCopy,
         filter("dst = HERE + sampleNearest(b, outCoord());", "input image4 b;"),
         {"0: Pointwise kernel can only have one input and one output."}},
        {pSilent, blur(), {notPointwise, "0: Can't cancatenate: first kernel does not have an output."}},
        {pGrey, pCopy, {"0: Can't concatenate: first kernel output type is different from second kernel input type."}},
        {pReadsDst,
         pCopy,
         {"0: Can't concatenate: the first kernel's input 'dst' is named like the second kernel's output."}},
        {pCopy,
         filter("dst = f(src);", "float4 f(image4 i) { return sampleNearest(i, outCoord()); }"),
         {"0: Can't concatenate: second kernel passes its input image to a function."}},
    };
    for (const auto& kase : kCases) {
        const auto& [pFirst, pSecond, reasons] = kase;
        EXPECT_EQ(errorsOf(canBeConcatenated(pFirst, pSecond)), reasons);
        std::string refusal = "Cannot concatenate: call 'canBeConcatenated' to find why. It finds:";
        // Strips the leading "0: " and joins the reasons with spaces, since the exception must
        // repeat what `canBeConcatenated` reports.
        for (const std::string& reason : reasons) refusal += " " + reason.substr(std::string_view("0: ").size());
        EXPECT_EQ(internalErrorOf([&] { concatenate(std::get<0>(kase), std::get<1>(kase)); }), refusal);
    }
}

TEST(Fusion, ThrowsRatherThanMakeAWrongKernel) {
    const KernelPtr pCopy = filter("dst = HERE;");
    // The index in the message counts from zero within the list passed in, so the `blur` in third
    // place is reported as 2, although the pair before it fuses.
    const std::pair<Kernels, const char*> kCases[] = {
        {{}, "kernels.size() > 1"},
        {{pCopy}, "kernels.size() > 1"},
        {{pCopy, pCopy, blur()},
         "*pos: the kernel at index 2 cannot follow the one before it: "
         "Can't concatenate: second kernel is not pointwise!"},
        {{pCopy, tryCompileKernel("kernel")}, "(*iter)->isValid()"},
    };
    for (const auto& kase : kCases) EXPECT_EQ(internalErrorOf([&] { concatenate(kase.first); }), kase.second);
}

}  // namespace
}  // namespace Tarn::Test
