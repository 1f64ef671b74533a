/*
 * Sends rows of pixels through the reader and writer functions, four pixels at a time, and checks
 * the form in between as well as the row that comes out. Reader and writer share a cursor, which
 * keeps the place in the row, and output register 0 of one context, which holds the current group.
 * Rounding and saturation are tested on the writer alone, with values put straight into that
 * register.
 */
#include <gmock/gmock.h>

#include <bit>
#include <cmath>
#include <numeric>

#include "JexShaderCompiler/runtime/RuntimeContext.h"
#include "JexShaderCompiler/sampling/RowFunctions.h"
#include "JexShaderCompiler/support/CpuFeatures.h"
#include "support/GuardedMemory.h"

namespace {

class RowFunctionsTest : public testing::Test {
protected:
    /// Copies a row through output register 0, and checks each group in SOA form on its way.
    template <class Channel>
    void expectRowSurvives(unsigned nChannels, int width, bool bSSE41) {
        SCOPED_TRACE(testing::Message() << sizeof(Channel) << " bytes, " << nChannels << " channels, width " << width);
        const JEXRowFunctions functions = jexFindRowFunctions(sizeof(Channel), nChannels, bSSE41);
        GuardedArray<Channel> in(width * nChannels), out(width * nChannels);
        std::iota(in.begin(), in.end(), Channel{1});
        const float scale = sizeof(Channel) == 1 ? std::bit_cast<float>(0x3B808081) : 1.0f;

        constexpr int kFirst = 3;
        JEXRowCursor cursor{
            .m_pOut = out.data(), .m_x = kFirst, .m_pIn = in.data(), .m_xEnd = kFirst + width, .m_pContext = &context_};
        // One group more than the row has, which must move nothing.
        for (int x = 0; x < width + 4; x += 4) {
            // A reader and writer pair moves the cursor on by four, even when the row ends inside
            // the group.
            ASSERT_EQ(cursor.m_x, kFirst + x);
            functions.reader(&cursor, &group_);
            for (unsigned i = 0; i < 4 * nChannels; ++i) {
                // Pixels lie one after another in the row but across the lanes in the group. Past
                // the row's end the reader must give 0: with width 5 and 3 channels, the second
                // group covers positions 12 to 23, and those from 15 on are zero.
                const size_t position = x * nChannels + i;
                const float value = std::bit_cast<float>(group_.components[i % nChannels].lanes[i / nChannels]);
                ASSERT_EQ(value, position < in.size() ? in[position] * scale : 0.0f) << position;
            }
            functions.writer(&cursor);
        }
        EXPECT_TRUE(std::ranges::equal(in, out));
    }

    JEXRuntimeContext context_{true, {1, 1, 0, 0}};
    // The writer finds this same register through the cursor's context, so what the reader leaves
    // here needs no copying. It must be declared after the context, because members are
    // initialised in that order.
    JEXSOARegister& group_ = *context_.SOAOutputRegister(0);
};

TEST_F(RowFunctionsTest, FloatRowsOfAnyWidthStayInsideTheirMemory) {
    // Widths 1 to 9 cover each possible remainder of a group of four, with up to two whole groups
    // before it.
    for (int width = 1; width <= 9; ++width) {
        for (unsigned nChannels = 1; nChannels <= 4; ++nChannels) expectRowSurvives<float>(nChannels, width, false);
        expectRowSurvives<float>(3, width, hasSSE41());
    }
}

TEST_F(RowFunctionsTest, EveryByteValueSurvivesTheRoundTrip) {
    // At width 87, even 3 channels make 261 bytes. The fill counts up from 1 and wraps, so all 256
    // values occur.
    for (const int width : {1, 2, 3, 4, 5, 87}) {
        for (const unsigned nChannels : {3, 4}) expectRowSurvives<uint8_t>(nChannels, width, false);
    }
}

TEST_F(RowFunctionsTest, BytesRoundToEvenAndSaturate) {
    // 0.5 becomes 127.5 and rounds to the even 128, while 2.5 / 255 rounds down to 2. A value of
    // 1.5 saturates to 255, but 1e10 and infinity, too large for a 32-bit integer, give 0, as NaN
    // does.
    group_.components[0] = std::bit_cast<JEXVector>(std::array{0.5f, 1.5f, -0.2f, NAN});
    group_.components[1] = std::bit_cast<JEXVector>(std::array{1e10f, 1.0f, INFINITY, 2.5f / 255});
    for (const unsigned n : {3, 4}) {
        std::array<uint8_t, 16> row{};
        JEXRowCursor cursor{.m_pOut = row.data(), .m_xEnd = 4, .m_pContext = &context_};
        jexFindRowFunctions(1, n, false).writer(&cursor);
        EXPECT_THAT((std::array{row[0], row[n], row[2 * n], row[3 * n]}), testing::ElementsAre(128, 255, 0, 0));
        EXPECT_THAT((std::array{row[1], row[n + 1], row[2 * n + 1], row[3 * n + 1]}),
                    testing::ElementsAre(0, 255, 0, 2));
    }
    EXPECT_EQ(jexFindRowFunctions(2, 4, false).writer, nullptr);
}

}  // namespace
