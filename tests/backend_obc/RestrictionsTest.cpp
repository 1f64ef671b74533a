/*
 * Checks which kernels the byte code back end refuses, and with what message and line.
 * OBCKernelAnalyzer adds its findings to a kernel's own diagnostics, so the tests run it on a
 * compiled kernel and read them back with errorsOf. The compiler applies the same restrictions by
 * itself but throws just the first finding, which the tests catch through byteCodeOf. Another test
 * goes the opposite way and makes sure that deep nesting is still accepted.
 */
#include <gmock/gmock.h>

#include "ByteCode.h"
#include "backend_obc/OBCInstructionSet.h"
#include "backend_obc/OBCKernelAnalyzer.h"
#include "parser/tree/SyntaxTreeBuilder.h"
#include "support/Expect.h"
#include "support/Text.h"

namespace Tarn::Test {
namespace {

using testing::ElementsAre;

TEST(ByteCodeRestrictions, EachViolationIsReportedInTheOrderOfLines) {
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
                ElementsAre("3: evaluatePixel is the only function supported in ostrel byte code",
                            "4: return not allowed in byte code",                           //
                            "6: Loops not supported in Ostrel byte code",                   //
                            "7: Function calls not supported in Ostrel byte code",          //
                            "7: Index must be a constant",                                  //
                            "8: Arrays not supported in Ostrel byte code",                  //
                            "9: Index must be a constant",                                  //
                            "9: Arrays not supported in Ostrel byte code",                  //
                            "10: Selection results must be constants or single variables",  //
                            "11: Selection results must be constants or single variables",
                            "11: Selection results must be constants or single variables",
                            "14: evaluatePixel is the only function supported in ostrel byte code"));
    // Once the analyzer has marked the kernel invalid, compiling it throws and quotes the error of
    // the lowest line.
    EXPECT_EQ(internalErrorOf([&] { byteCodeOf(pKernel); }),
              "isValid(): the kernel 'Test' has errors, the first on line 3: evaluatePixel is the only function "
              "supported in ostrel byte code");
}

TEST(ByteCodeRestrictions, AKernelWithoutATreeIsReported) {
    const KernelPtr pKernel = tryCompileKernel("kernel");
    OBCKernelAnalyzer().analyze(pKernel);
    EXPECT_EQ(errorsOf(pKernel->errorsAndWarnings()).back(), "0: evaluatePixel function not present");
}

/// The compiler checks the restrictions itself, and throws the first of them as every back end throws for an invalid
/// kernel, without adding to the kernel's diagnostics.
TEST(ByteCodeRestrictions, TheCompilerThrowsTheFirstErrorWithItsLine) {
    std::string images, samples;
    for (int i = 0; i <= 256; ++i) {
        images += "input image4 in" + std::to_string(i) + ";";
        samples += "\ndst = sample(in" + std::to_string(i) + ", outCoord());";
    }
    // Several cases break more than one rule, or the same rule twice, and expect the first by
    // line: f's return is thrown rather than the later call of f. Merely naming the array w as a
    // statement is already enough for an error.
    const struct {
        std::string statements, declarations, error;
    } kCases[] = {
        {"\n\ndst = f();", "float4 f() {\n return float4(1.0); }", "2: return not allowed in byte code"},
        {"\ndst.x = 1.0;\nwhile (dst.x < 1.0) dst.x++;", "", "3: Loops not supported in Ostrel byte code"},
        {"\ndst[i] = 1.0;", "parameter int i;", "2: Index must be a constant"},
        {"dst = float4(a == b);", "input image4 a; input image4 b;", "1: Images can only be sampled in Ostrel byte code"},
        {"\ndst.x = w[0];", "parameter float w[2];", "2: Arrays not supported in Ostrel byte code"},
        {"dst.x = 1.0;\nw;", "parameter float w[2];", "2: Arrays not supported in Ostrel byte code"},
        {"dst.x = d;", "\ndependent float d; void evaluateDependents() { d = 1.0; }",
         "2: evaluatePixel is the only function supported in ostrel byte code"},
        {"\ndst.x = float(n);", "parameter int n <defaultValue: 40000;>;",
         "2: Metadata defaultValue of parameter n must lie between -32768 and 32767 in Ostrel byte code"},
        {samples, images, "258: At most 256 images can be sampled in Ostrel byte code"},
    };
    for (const auto& [statements, declarations, error] : kCases) {
        const KernelPtr pKernel = compileKernel(pixelKernelSource(statements, declarations));
        // Taken before compiling, to show that the compiler's own check leaves the kernel's list
        // as it was.
        const Diagnostics before = pKernel->errorsAndWarnings();
        EXPECT_EQ(internalErrorOf([&] { byteCodeOf(pKernel); }),
                  "isValid(): the kernel 'Test' has errors, the first on line " + error)
            << statements;
        EXPECT_EQ(pKernel->errorsAndWarnings(), before);
    }
}

TEST(ByteCodeRestrictions, NestingExhaustsNeitherStackNorMemory) {
    // The sum nests one level deeper with each operand, so this comes close to the deepest tree
    // the parser takes; the ten levels held back leave room for what surrounds the sum.
    EXPECT_NO_THROW(byteCodeOf("dst = dst" + repeated(" + dst", SyntaxTreeBuilder::kMaxDepth - 10) + ";"));
    // A constructor computes its one argument once, however many components it fills.
    const std::string nested = "dst.x = " + repeated("float4(", 30) + "dst.x" + repeated(").x", 30) + ";";
    // Thirty nested constructors cost 31 more instructions than the plain assignment, so the size
    // grows in step with the depth. Computing the argument once for each of four components would
    // multiply the work by four per level, to 4^30.
    EXPECT_EQ(byteCodeOf(nested).size(), byteCodeOf("dst.x = dst.x;").size() + 31 * obc::kInstructionSize);
}

TEST(ByteCodeRestrictions, WhatTheFormatCannotHoldIsReported) {
    std::string images, samples;
    for (int i = 0; i <= 256; ++i) {
        images += "input image1 in" + std::to_string(i) + ";";
        samples += "dst.x += sample(in" + std::to_string(i) + ", outCoord());";
    }
    const KernelPtr pKernel = compileKernel(kernelSource(images + R"(
        input image4 src; input image4 other; output float4 dst;
        parameter int n <defaultValue: 40000; minValue: -40000; maxValue: 32767;>;
        parameter int2 m <defaultValue: int2(-32768, 32767);>;
        parameter int unused <defaultValue: 40000;>;
        void evaluatePixel() {
            dst.xy = float2(m);
            dst.x = float(src == other ? n : n);
            dst.y = pixelSize(src).x + pixelAspectRatio(other);
            )" + samples + "}"));
    OBCKernelAnalyzer().analyze(pKernel);
    EXPECT_THAT(errorsOf(pKernel->errorsAndWarnings()),
                ElementsAre("8: Images can only be sampled in Ostrel byte code",
                            "8: Images can only be sampled in Ostrel byte code",
                            "8: Metadata defaultValue of parameter n must lie between -32768 and 32767 in Ostrel byte code",
                            "8: Metadata minValue of parameter n must lie between -32768 and 32767 in Ostrel byte code",
                            "10: At most 256 images can be sampled in Ostrel byte code"));
}

}  // namespace
}  // namespace Tarn::Test
