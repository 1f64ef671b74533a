#include <algorithm>
#include <cmath>
#include <numeric>
#include <regex>

#include "JexShaderCompiler/runtime/ConstantContext.h"
#include "JexShaderCompiler/runtime/RuntimeContext.h"
#include "JexShaderCompiler/sampling/RowFunctions.h"
#include "JexShaderCompiler/sampling/Samplers.h"
#include "codegen/Shapes.h"
#include "support/GuardedMemory.h"

namespace sm4test {
namespace {

using Row = GuardedArray<float>;

constexpr OptionFlags kSse2Options = kPlainOptions & ~OPT_SSE4_1;

OptionFlags inlineStreams(unsigned channels) {
    return channels == 4 ? OPT_INLINE_INPUT_FLOAT4 | OPT_INLINE_OUTPUT_FLOAT4
                         : OPT_INLINE_INPUT_FLOAT3 | OPT_INLINE_OUTPUT_FLOAT3;
}

/// A point-wise kernel's loop over a row, around a body that finds its input pixel in r1. Constant buffer 1 has three
/// elements whose every lane of every component differs.
CompiledProgram rowProgram(const std::string& body, OptionFlags flags) {
    return {assemble("dcl_constantBuffer cb0[1]; dcl_constantBuffer cb1[3]; mov r0.x, cb0[0].x; loop;"
                     "ilt r0.y, r0.x, cb0[0].z; breakc_z r0.y; sample_c r1, v0, t0, s0, 0, 0;" +
                     body + "; emit; iadd r0.x, r0.x, 4; endloop; ret"),
            CompileMode::preferSOA, flags};
}

constexpr int kPatternedElements = 3;

class RowCodeTest : public testing::Test {
protected:
    /// Returns the exception flag. The row routines are only installed if asked for: inline code must not need them.
    int runRow(const CompiledProgram& program, const Row& in, Row& out, unsigned channels, bool bRoutines,
               bool bAroundCaches = false) {
        constexpr int kFirst = 3;
        const int end = kFirst + static_cast<int>(out.size() / channels);
        JEXConstantContext constants(true, 2);
        constants.growSlot(0, 1);
        constants.writeInt(0, 0, {kFirst, 0, end, 1});
        constants.broadcastToSOA(0, 0);
        constants.makeSeries(0);
        constants.growSlot(1, kPatternedElements);
        for (int e = 0; e < kPatternedElements; ++e) {
            for (int c = 0; c < 4; ++c) {
                for (int k = 0; k < 4; ++k)
                    constants.SOASlotAddress(1)[e].components[c].lanes[k] = bitsOf(1.0f + e + 0.5f * c + 0.125f * k);
            }
        }
        context_.BindConstantBuffers(&constants);

        int32_t flag = 0;
        cursor_ = {.m_pOut = out.data(),
                   .m_x = kFirst,
                   .m_pIn = in.data(),
                   .m_xEnd = end,
                   .m_pContext = &context_,
                   .m_bWriteAroundCaches = bAroundCaches};
        const JEXRowFunctions routines =
            bRoutines ? jexFindRowFunctions(sizeof(float), channels, false) : JEXRowFunctions{};
        context_.SOAData().setRowFunctions(&cursor_, routines.writer, routines.reader);
        context_.setExceptionFlagAddress(&flag);
        program.container().getEntryPoint()(context_.dataBlock());
        return flag;
    }

    JEXRuntimeContext context_{true, {1, 1, 1, 0}};
    JEXRowCursor cursor_;  ///< As the last run left it.
};

TEST_F(RowCodeTest, InlineStreamsEqualTheRoutinesAndStayInsideTheRow) {
    const std::string body = "mad o0, r1.yzxw, l(1.0, 2.0, 4.0, 8.0), 0.5";
    for (const unsigned channels : {3, 4}) {
        // Inline in both directions, in one or the other, and in neither.
        for (const OptionFlags directions : {~0u, OPT_INLINE_INPUT_FLOAT3 | OPT_INLINE_INPUT_FLOAT4,
                                             OPT_INLINE_OUTPUT_FLOAT3 | OPT_INLINE_OUTPUT_FLOAT4, 0u}) {
            const CompiledProgram program = rowProgram(body, kPlainOptions | (inlineStreams(channels) & directions));
            // Whole groups of four floats that the code reads and writes itself go past the caches when the cursor
            // allows it.
            const bool bStreamsFloat4 = channels == 4 && directions == ~0u;
            EXPECT_EQ(program.listing().find("movntps") != std::string::npos, bStreamsFloat4);
            for (unsigned width = 1; width <= 9; ++width) {
                for (const auto guard : {Row::Guard::behind, Row::Guard::inFront}) {
                    for (const bool bAroundCaches : {false, true}) {
                        Row in(width * channels, 0, guard), out(width * channels, -1, guard);
                        std::iota(in.begin(), in.end(), 1.0f);
                        runRow(program, in, out, channels, directions != ~0u, bAroundCaches);
                        for (unsigned i = 0; i < out.size(); ++i) {
                            const unsigned c = i % channels;
                            ASSERT_EQ(out[i], in[i - c + (c == 3 ? 3 : (c + 1) % 3)] * (1 << c) + 0.5f)
                                << channels << " channels, width " << width;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(RowCodeTest, CodeThatMovesBothRowsGivesWhatTheRoutinesGive) {
    // A maths routine may destroy every general-purpose register; an exception leaves the row early; the emit takes
    // some channels from registers and the others from memory, where some pixels wrote them.
    const std::string kBodies[] = {"exp r2, r1; mul o0, r2, r1.wzyx",
                                   "ge r2.x, r1.x, 20.0; if_nz r2.x; exception; endif; mov o0, r1",
                                   "lt r2.x, r1.x, 10.0; if_nz r2.x; mov o0, r1.wzyx; endif; mov o0.yw, r1.x"};
    for (const std::string& body : kBodies) {
        for (unsigned width = 1; width <= 9; ++width) {
            Row in(4 * width), expected(4 * width, -1), out(4 * width, -1);
            std::iota(in.begin(), in.end(), 0.25f);
            const int expectedFlag = runRow(rowProgram(body, kPlainOptions), in, expected, 4, true);
            const JEXRowCursor left = cursor_;
            EXPECT_EQ(runRow(rowProgram(body, kPlainOptions | inlineStreams(4)), in, out, 4, false), expectedFlag);
            EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin())) << body << ", width " << width;
            EXPECT_EQ(cursor_.m_x, left.m_x) << body << ", width " << width;
            EXPECT_EQ(static_cast<float*>(cursor_.m_pOut) - out.data(),
                      static_cast<float*>(left.m_pOut) - expected.data());
            EXPECT_EQ(cursor_.m_pIn, left.m_pIn) << body << ", width " << width;
        }
    }
}

// Arithmetic that treats every channel alike works on the pixels as the rows hold them, and copies the constants it
// reads into that order: its listing then has four unpcklps for each constant, and eight, for the two transposes,
// where it does not qualify. Either way each pixel gets its own lane of every constant.
TEST_F(RowCodeTest, ChannelWiseArithmeticNeedsNoTransposeAndGivesWhatTheRoutinesGive) {
    const std::pair<const char*, size_t> kBodies[] = {
        {"mov r2, r1; mul o0, r2, 2.0", 0},
        {"mad_sat r2, r1, cb1[0], -0.25; mul o0, r2, r2", 4},
        {"mul r2, r1, cb1[0]; add r3, -r2, cb1[1]; max r4, r3, 0.5; div r5, r4, cb1[2]; frc r6, r5;"
         "round_ni r7, r6; sqrt r8, |r4|; add o0, r7, r8",
         12},
        // Not alike for every channel, or constants in some other order, which the transposes handle.
        {"mul o0, r1, l(1.0, 2.0, 3.0, 4.0)", 8},
        {"mul o0, r1.wzyx, cb1[0]", 8},
        {"mul o0, r1, cb1[0].xxxx", 8},
        {"mul r2.xy, r1, cb1[0]; mov r2.zw, r1; mov o0, r2", 8},
        {"dp4 r2.x, r1, cb1[0]; mul o0, r1, r2.x", 8},
        {"mul r2, cb1[0], cb1[1]; add o0, r1, r2", 8},
        // The loop's own control reads this constant, lane by lane.
        {"mul o0, r1, cb0[0]", 8},
    };
    for (const auto& [body, unpacks] : kBodies) {
        for (const OptionFlags level : {kPlainOptions, kSse2Options}) {
            const CompiledProgram inlined = rowProgram(body, level | inlineStreams(4));
            const std::string listing = inlined.listing();
            size_t count = 0;
            for (size_t at = 0; (at = listing.find("unpcklps", at)) != listing.npos; ++at) ++count;
            EXPECT_EQ(count, unpacks) << body << "\n" << listing;
            for (unsigned width = 1; width <= 9; ++width) {
                Row in(4 * width), expected(4 * width, -1), out(4 * width, -1);
                for (unsigned i = 0; i < in.size(); ++i) in[i] = 0.75f * static_cast<float>(i) - 5.0f;
                runRow(rowProgram(body, level), in, expected, 4, true);
                runRow(inlined, in, out, 4, false);
                EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin())) << body << ", width " << width;
            }
        }
    }
}

TEST_F(RowCodeTest, PlanarStreamsMoveAsTheyAre) {
    Row in(16), out(16);
    std::iota(in.begin(), in.end(), 0.0f);
    runRow(rowProgram("mov o0, r1.wzyx", kPlainOptions | inlineStreams(4) | OPT_STREAMS_PLANAR), in, out, 4, false);
    for (unsigned i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], in[(3 - i / 4) * 4 + i % 4]);
}

TEST_F(RowCodeTest, PixelsBeyondTheRowNeitherFailNorLoopForever) {
    const std::string divide = "ftoi r2.x, r1.x; if_z r2.x; exception; else; idiv o0, null, 60, r2.x; endif";
    const std::string doubleUp = "loop; ge r2.x, r1.x, 50.0; breakc_nz r2.x; add r1.x, r1.x, r1.x; endloop; mov o0, r1";
    for (const OptionFlags streams : {0u, inlineStreams(4)}) {
        for (unsigned width = 1; width <= 9; ++width) {
            Row in(4 * width, 5.0f), out(4 * width);
            runRow(rowProgram(doubleUp, kPlainOptions | streams), in, out, 4, true);
            EXPECT_EQ(out[4 * (width - 1)], 80.0f);

            const CompiledProgram program = rowProgram(divide, kPlainOptions | streams);
            EXPECT_EQ(runRow(program, in, out, 4, true), 0) << width;
            in[4 * (width - 1)] = 0;
            EXPECT_EQ(runRow(program, in, out, 4, true), 1) << width;
        }
    }
}

TEST_F(RowCodeTest, APointwiseLoopIsPackedArithmeticWithoutCalls) {
    for (const OptionFlags level : {kPlainOptions, kSse2Options}) {
        const std::string listing = rowProgram("mad_sat o0, r1, r1, 0.5", level | inlineStreams(4)).listing();
        EXPECT_NE(listing.find("mulps"), listing.npos) << listing;
        for (const char* unwanted : {"call", "mulss", "movmskps"})
            EXPECT_EQ(listing.find(unwanted), listing.npos) << listing;
    }
}

TEST_F(RowCodeTest, InlineTexelsEqualTheSampler) {
    constexpr unsigned kWidth = 5, kHeight = 3;
    const std::array<float, 4> kPositions[] = {
        {0, 1.5f, 2.99f, 2}, {4.5f, 4.999f, 5, -0.5f}, {-0.0f, NAN, INFINITY, 3}, {-3e9f, 3e9f, -1, 7}};
    const SM4Program program = assemble("sample_l o0, v0, t1, s0, 0");

    for (const auto& [channels, promise] : {std::pair(4u, OPT_INLINE_INPUT_FLOAT4), {4u, 0u}, {3u, 0u}}) {
        Row texels(kWidth * kHeight * channels);
        std::iota(texels.begin(), texels.end(), 1.0f);
        JEXResourceDesc images[2] = {{},
                                     {.m_width = kWidth,
                                      .m_height = kHeight,
                                      .m_pData = texels.data(),
                                      .m_nChannels = channels,
                                      .m_rowStride = JEXVector::broadcast(4 * kWidth * channels),
                                      .m_pixelSize = JEXVector::broadcast(4 * channels)}};
        context_.setResourceDesc(images, 1);

        for (const OptionFlags level : {kPlainOptions, kSse2Options}) {
            const CompiledProgram compiled(program, CompileMode::preferSOA, level | OPT_INLINE_TEXEL_FETCH | promise);
            if (level == kSse2Options) expectOnlySse2(compiled);
            const auto expectSameTexels = [&](const auto& x, const auto& y) {
                JEXSOARegister& coordinates = *context_.SOAInputRegister(0);
                coordinates = {{std::bit_cast<JEXVector>(x), std::bit_cast<JEXVector>(y)}};
                JEXSOARegister expected;
                jexFindSamplers(sizeof(float), channels, false)->nearest(coordinates.components, &images[1], &expected);
                compiled.container().getEntryPoint()(context_.dataBlock());
                for (unsigned c = 0; c < channels; ++c)
                    EXPECT_EQ(context_.SOAOutputRegister(0)->components[c], expected.components[c]);
            };
            for (const auto& x : kPositions) {
                for (const auto& y : kPositions) expectSameTexels(x, y);
            }
            const JEXResourceDesc filled = std::exchange(images[1], {.m_nChannels = channels});
            expectSameTexels(kPositions[0], kPositions[0]);
            images[1] = filled;
        }
    }
}

// Loops of cb0[0].x rounds that fetch texels along a row or a column, from coordinates in r2 that some of them leave
// alone. Those that do are tested against the image in front of the loop, and the fetch reads what that found.
const std::pair<const char*, bool> kFetchingLoops[] = {
    // Along a row, with a y that the loop computes in every round from a register that it never changes.
    {"mov r2, v0; mov r3, 0; mov r4.x, 0; loop; ige r4.y, r4.x, cb0[0].x; breakc_nz r4.y; itof r4.z, r4.x;"
     "  add r1.x, r2.x, r4.z; add r1.y, r2.y, 0.0; sample_l r5, r1, t1, s0, 0; add r3, r3, r5;"
     "  iadd r4.x, r4.x, 1; endloop; mov o0, r3",
     true},
    // Down a column, with the x of the register itself.
    {"mov r2, v0; mov r3, 0; mov r4.x, 0; loop; ige r4.y, r4.x, cb0[0].x; breakc_nz r4.y; itof r4.z, r4.x;"
     "  mov r1.x, r2.x; add r1.y, r2.y, r4.z; sample_l r5, r1, t1, s0, 0; add r3, r3, r5;"
     "  iadd r4.x, r4.x, 1; endloop; mov o0, r3",
     true},
    // The loop moves y itself after each fetch, so nothing about it holds from round to round.
    {"mov r2, v0; mov r3, 0; mov r4.x, 0; loop; ige r4.y, r4.x, cb0[0].x; breakc_nz r4.y; itof r4.z, r4.x;"
     "  add r1.x, r2.x, r4.z; mov r1.y, r2.y; sample_l r5, r1, t1, s0, 0; add r3, r3, r5; add r2.y, r2.y, 1.0;"
     "  iadd r4.x, r4.x, 1; endloop; mov o0, r3",
     false},
    // The same texel in every round, fetched only by the pixels left of x = 2, inside a loop within a loop.
    {"mov r2, v0; mov r3, 0; mov r4.x, 0; loop; ige r4.y, r4.x, cb0[0].x; breakc_nz r4.y; mov r4.w, 0; loop;"
     "  ige r4.y, r4.w, cb0[0].x; breakc_nz r4.y; lt r4.z, r2.x, 2.0; if_nz r4.z; mul r1.xy, r2.xyxx, 1.0;"
     "  sample_l r5, r1, t1, s0, 0; add r3, r3, r5; endif; iadd r4.w, r4.w, 1; endloop;"
     "  iadd r4.x, r4.x, 1; endloop; mov o0, r3",
     true},
};

TEST_F(RowCodeTest, InlineTexelsInALoopEqualTheSampler) {
    constexpr unsigned kWidth = 5, kHeight = 3;
    const std::array<float, 4> kPositions[] = {
        {0, 1.5f, 2.99f, 2}, {-0.0f, -1.5f, 4.999f, 5}, {NAN, INFINITY, -3e9f, -1}, {-0.5f, 3e9f, 0.5f, 7}};
    Row texels(kWidth * kHeight * 4);
    std::iota(texels.begin(), texels.end(), 1.0f);
    JEXResourceDesc images[2] = {{},
                                 {.m_width = kWidth,
                                  .m_height = kHeight,
                                  .m_pfnSampleNearest = jexFindSamplers(sizeof(float), 4, false)->nearest,
                                  .m_pData = texels.data(),
                                  .m_nChannels = 4,
                                  .m_rowStride = JEXVector::broadcast(4 * kWidth * 4),
                                  .m_pixelSize = JEXVector::broadcast(4 * 4)}};
    context_.setResourceDesc(images, 1);
    JEXConstantContext constants(true, 1);
    constants.growSlot(0, 1);
    constants.writeInt(0, 0, {3, 0, 0, 0});
    constants.broadcastToSOA(0, 0);
    context_.BindConstantBuffers(&constants);

    for (const auto& [text, bHoists] : kFetchingLoops) {
        const SM4Program program = assemble(std::string("dcl_constantBuffer cb0[1]; ") + text);
        for (const OptionFlags level : {kPlainOptions, kSse2Options}) {
            const CompiledProgram called(program, CompileMode::preferSOA, level);
            const CompiledProgram inlined(program, CompileMode::preferSOA, level | OPT_INLINE_TEXEL_FETCH);
            const std::string listing = inlined.listing();
            EXPECT_EQ(std::regex_search(listing, std::regex(R"(andps xmm\d+, \[rsi\+)")), bHoists) << text << "\n"
                                                                                                   << listing;
            for (const auto& x : kPositions) {
                for (const auto& y : kPositions) {
                    const auto run = [&](const CompiledProgram& compiled) {
                        *context_.SOAInputRegister(0) = {{std::bit_cast<JEXVector>(x), std::bit_cast<JEXVector>(y)}};
                        compiled.container().getEntryPoint()(context_.dataBlock());
                        return *context_.SOAOutputRegister(0);
                    };
                    const JEXSOARegister expected = run(called);
                    const JEXSOARegister result = run(inlined);
                    for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(result.components[c], expected.components[c]) << text;
                }
            }
        }
    }
}

}  // namespace
}  // namespace sm4test
