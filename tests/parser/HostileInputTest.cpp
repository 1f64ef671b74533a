/*
 * Feeds the parser cut, damaged, deeply nested and fast-growing sources, and checks that it
 * answers with a tree or with errors. One sample kernel, which has to parse without a report, is
 * the seed for the cutting and the damaging. The other tests build sources from repeated pieces
 * and compare the report text, so the wording of those messages is part of what they fix.
 */
#include <gmock/gmock.h>

#include <random>

#include "Parsing.h"
#include "parser/tree/TreeDump.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using testing::HasSubstr;
using testing::StartsWith;

const std::string kKernel = R"(#version 110
#extension GL_3DL_array_objects : enable
#define TAPS 0x3
#define LERP(a, b, t) ((a) + ((b) - (a)) * \
    (t))
<languageVersion : 1.0;>
kernel Blur <namespace: "a \"b\""; vendor: "c"; version: 2;>
{
    input image4 src; /* two
    lines */ output pixel4 dst;
    parameter float2 centre <minValue: float2(-1.0, .5e1); description: "d";>, spare;
    dependent float weights[TAPS];
    const float2x2 turn = float2x2(0.0, 1.0, -1.0, 0.0);
#pragma optimize(off)
#if defined(TAPS) && TAPS * 2 > 010
    float4 tap() { return float4(0.0); }
#elif !NOTHING
    float4 tap(const in float2 at, inout int n) { n++; return sampleNearest(src, at * turn); }
#else
#error no tap
#endif
    region needed(region r, imageRef i) { return outset(r, pixelSize(src)); }
    void evaluateDependents() { int i = 0; do weights[i] = 1.0 / 3.0; while (++i < weights.length()); }
    void evaluatePixel() {  // one line
        int n = 0;
        for (int i = 0; i < TAPS; i += 1) {
            if (i == 1 || !(centre.x >= turn[1][0])) continue; else dst.rgb += tap(outCoord(), n).bgr * weights[i];
        }
        while (bool more = n > 0) { dst = LERP(dst, float4(n), more ? 0.5 : 1.0); break; }
    }
})";

std::string dumpOfKernel() {
    return syntaxTreeText(parse(kKernel, EShLangKernel)->pRoot()).c_str();
}

std::string reportsFor(std::string_view source) {
    return reportsOf(parse(source)->errorsAndWarnings());
}

TEST(HostileInput, EveryTruncationIsRefusedAndLeavesNoTrace) {
    ASSERT_EQ(reportsOf(parse(kKernel, EShLangKernel)->errorsAndWarnings()), "");
    const std::string expected = dumpOfKernel();
    // The loop stops short of the full size, so the longest piece lacks just the kernel's last
    // brace and must still be refused.
    for (size_t length = 0; length < kKernel.size(); ++length) {
        const auto pParsed = parse(kKernel.substr(0, length), EShLangKernel);
        ASSERT_GT(nErrors(pParsed->errorsAndWarnings()), 0) << length;
        // Parsing the intact kernel again shows whether the refused pieces changed anything that a
        // later parse depends on. It costs a whole parse, hence one length in sixteen.
        if (length % 16 == 0) {
            ASSERT_EQ(dumpOfKernel(), expected) << length;
        }
    }
}

TEST(HostileInput, ADamagedKernelGivesATreeOrAnError) {
    std::mt19937 random(1);
    for (int round = 0; round < 3000; ++round) {
        std::string source = kKernel;
        // Three rounds in four splice in up to 11 characters of the kernel itself, the fourth a
        // single arbitrary byte.
        const std::string insertion = round % 4 ? source.substr(random() % source.size(), random() % 12)
                                                : std::string(1, static_cast<char>(random()));
        const size_t position = random() % source.size();
        source.replace(position, random() % 8, insertion);
        const auto pParsed = parse(source, EShLangKernel);
        // Damage inside a comment can leave a good kernel, so neither outcome is demanded by
        // itself: a missing tree and at least one error must go together.
        ASSERT_EQ(!pParsed->pRoot(), nErrors(pParsed->errorsAndWarnings()) > 0) << source;
    }
}

TEST(HostileInput, ParenthesesNestUpToTheStackLimit) {
    const auto nested = [](int depth) { return inFunction(repeated("(", depth) + "x" + repeated(")", depth) + ";"); };
    EXPECT_EQ(reportsFor(nested(3000)), "");
    EXPECT_EQ(reportsFor(nested(11'000)), "1: expression or statement is nested too deeply");
}

TEST(HostileInput, ThePreprocessorBoundsItsDepthAndItsOutput) {
    const std::string tooDeep = "1: '' : syntax error #if expression nested too deeply";
    EXPECT_THAT(reportsFor("#if " + repeated("(", 100'000)), StartsWith(tooDeep));
    EXPECT_THAT(reportsFor("#if " + repeated("!", 100'000)), StartsWith(tooDeep));

    const auto calls = [](std::string_view body, int depth) {
        return "#define F(x) " + std::string(body) + "\n" +
               inFunction(repeated("F(", depth) + "x" + repeated(")", depth) + ";");
    };
    EXPECT_EQ(reportsFor(calls("x", 500)), "");
    EXPECT_THAT(reportsFor(calls("x", 600)), StartsWith("2: '' : syntax error macro calls nested too deeply\n"));
    EXPECT_THAT(reportsFor(calls("x", 100'000)), StartsWith("2: '' : syntax error macro expansion too large\n"));
    // Each level doubles its argument, so 64 calls would give 2 to the power 64 copies of x. The
    // depth is far below the 500 accepted above, so a limit on depth alone would not stop this.
    EXPECT_THAT(reportsFor(calls("x + x", 64)), StartsWith("2: '' : syntax error macro expansion too large\n"));
}

TEST(HostileInput, AnEscapedQuoteDoesNotSwallowTheRest) {
    EXPECT_THAT(reportsFor(R"(float x <a: "\"";>; )" + repeated("float;", 10'000) + "\n?"),
                HasSubstr("2: '?' : syntax error"));
}

}  // namespace
}  // namespace Tarn::Test
