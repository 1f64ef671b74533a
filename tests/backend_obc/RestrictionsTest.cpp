#include <gmock/gmock.h>

#include "ByteCode.h"
#include "backend_obc/OBCKernelAnalyzer.h"
#include "parser/tree/SyntaxTreeBuilder.h"
#include "support/Expect.h"
#include "support/Text.h"

namespace Tarn::Test {
namespace {

using testing::ElementsAre;

TEST(ByteCodeRestrictions, EachViolationIsReportedInOrder) {
    const KernelPtr pKernel = compileKernel(kernelSource(R"(
        input image4 src; output float4 dst; parameter float w[2]; parameter int i; parameter bool c;
        region grow(region r) { return outset(r, float2(1.0)); }
        float twice(float x) { return x + x; }
        void evaluatePixel() {
            for (int n = 0; n < 2; ++n) { dst[n] = w[n]; if (c) break; }
            dst.x = twice(dst[i]);
            dst.y = w[0];
            dst.z = w[i];
            dst.xy = c ? dst.zw : outCoord();
            dst.w = c ? 1.0 : (c ? dst[0] : -dst[1]);
            if (c) dst = c ? dst : float4(2.0);
        }
        region needed(region r, imageRef image) { return grow(r); })"));
    OBCKernelAnalyzer().analyze(pKernel);

    EXPECT_FALSE(pKernel->isValid());
    EXPECT_THAT(errorsOf(pKernel->errorsAndWarnings()),
                ElementsAre("4: return not allowed in byte code",                           //
                            "6: Loops not supported in Ostrel byte code",                   //
                            "7: Function calls not supported in Ostrel byte code",          //
                            "7: Index must be a constant",                                  //
                            "8: Arrays not supported in Ostrel byte code",                  //
                            "9: Index must be a constant",                                  //
                            "9: Arrays not supported in Ostrel byte code",                  //
                            "10: Selection results must be constants or single variables",  //
                            "11: Selection results must be constants or single variables",
                            "11: Selection results must be constants or single variables",
                            "3: evaluatePixel is the only function supported in ostrel byte code",
                            "14: evaluatePixel is the only function supported in ostrel byte code"));
    EXPECT_EQ(internalErrorOf([&] { byteCodeOf(pKernel); }),
              "isValid(): the kernel 'Test' has errors, the first on line 4: return not allowed in byte code");
}

TEST(ByteCodeRestrictions, AKernelWithoutATreeIsReported) {
    const KernelPtr pKernel = tryCompileKernel("kernel");
    OBCKernelAnalyzer().analyze(pKernel);
    EXPECT_EQ(errorsOf(pKernel->errorsAndWarnings()).back(), "0: evaluatePixel function not present");
}

TEST(ByteCodeRestrictions, TheCompilerThrowsForWhatItCannotTranslate) {
    std::string images, samples;
    for (int i = 0; i <= 256; ++i) {
        images += "input image4 in" + std::to_string(i) + ";";
        samples += "dst = sample(in" + std::to_string(i) + ", outCoord());";
    }
    const struct {
        std::string statements, declarations, text;
    } kCases[] = {
        {"dst = f();", "float4 f() { return float4(1.0); }", "seq.size() == 1"},
        {"while (dst.x < 1.0) dst.x++;", "", "false"},
        {"dst[i] = 1.0;", "parameter int i;", "pConstUnion"},
        {"dst = float4(dst);", "", "typesEqual( dest, src )"},
        {"dst.xy = float2x2(dst.xy, dst.zw)[0];", "", "typesEqual( dest, src )"},
        {"dst = float4(a == b);", "input image4 a; input image4 b;", "!type.isSampler()"},
        {"dst.x = w[0];", "parameter float w[2];", "!type.isArray()"},
        {"dst.x = d;", "dependent float d; void evaluateDependents() { d = 1.0; }",
         "pSymbol->getQualifier() != EvqGlobalDependent"},
        {"int i = 65535, j = -32768; dst.x = float(i + j);", "", "(no exception)"},
        {"int i = 65535 + 1; dst.x = float(i);", "", "-32768 <= value && value <= 65535"},
        {"int i = -32769; dst.x = float(i);", "", "-32768 <= value && value <= 65535"},
        {samples, images, "textureIndex <= 255"},
    };
    for (const auto& [statements, declarations, text] : kCases) {
        const KernelPtr pKernel = compileKernel(pixelKernelSource(statements, declarations));
        EXPECT_EQ(internalErrorOf([&] { byteCodeOf(pKernel); }), text) << statements;
    }
}

TEST(ByteCodeRestrictions, NestingExhaustsNeitherStackNorMemory) {
    EXPECT_NO_THROW(byteCodeOf("dst = dst" + repeated(" + dst", SyntaxTreeBuilder::kMaxDepth - 10) + ";"));
    const std::string explosive = "dst.x = " + repeated("float4(", 30) + "dst.x" + repeated(").x", 30) + ";";
    EXPECT_EQ(internalErrorOf([&] { byteCodeOf(explosive); }), "the program is smaller than 4 MiB");
}

}  // namespace
}  // namespace Tarn::Test
