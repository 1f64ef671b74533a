/*
 * Compares the samplers, four positions at a time, with a plain scalar calculation of the same
 * pixels. Image places its pixels against an inaccessible page and also works out the expected
 * values, while sample() hands a descriptor of it to a sampler and unpacks the result by channel,
 * then lane. The parameterized tests run for each entry of kFormats. A separate test checks which
 * samplers jexFindSamplers picks.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "JexShaderCompiler/sampling/Samplers.h"
#include "JexShaderCompiler/support/CpuFeatures.h"
#include "support/GuardedMemory.h"

namespace {

using Floats = std::array<float, 4>;
using Bytes = GuardedArray<uint8_t>;

// The channel count is part of the parameter because a row alone does not fix it: the U8 rows run
// with 3 and 4 channels, and kJEXSamplersF4SSE41 with 4 and 2.
struct Format {
    JEXSamplerRow row;
    unsigned bytesPerChannel, nChannels;
};

const Format kFormats[] = {
    {kJEXSamplersF1, 4, 1},        {kJEXSamplersF2, 4, 2},      {kJEXSamplersF3, 4, 3},
    {kJEXSamplersF4, 4, 4},        {kJEXSamplersU8, 1, 3},      {kJEXSamplersU8, 1, 4},
    {kJEXSamplersF3SSE41, 4, 3},   {kJEXSamplersF4SSE41, 4, 4}, {kJEXSamplersF4SSE41, 4, 2},
    {kJEXSamplersF4Blocked, 4, 4}, {kJEXSamplersU8SSE41, 1, 3}, {kJEXSamplersU8SSE41, 1, 4},
};

/// An image of padded rows that ends, or starts, at a guard page, with the obvious way to sample it.
class Image {
public:
    static constexpr int kWidth = 8, kHeight = 3, kRowLength = 12;

    // The last row has no padding, so 2 * 12 + 8 = 32 pixels are allocated and, with the guard
    // behind, the image ends right at the inaccessible page. The 0xEE filler remains in the
    // padding of the other rows, where a wrong stride would pick it up.
    Image(const Format& format, Bytes::Guard guard)
        : format_(format),
          pixelSize_(format.bytesPerChannel * format.nChannels),
          bytes_(((kHeight - 1) * kRowLength + kWidth) * pixelSize_, 0xEE, guard) {
        for (int i = 0; i < kWidth * kHeight; ++i) {
            for (unsigned c = 0; c < format.nChannels; ++c) {
                uint8_t* pChannel = &bytes_[offsetOf(i % kWidth, i / kWidth, c)];
                // Pixel (1, 1) has i = 9, so its channel 0 becomes 333 % 256 = 77, or -22.5 in a
                // float image. Such halves are exact in a float, and adjacent pixels and channels
                // differ.
                const unsigned value = (i * 37 + c * 101) % 256;
                format.bytesPerChannel == 1 ? void(*pChannel = value)
                                            : void(*reinterpret_cast<float*>(pChannel) = value - 99.5f);
            }
        }
    }

    // The result points into this image, which must outlive it. Both strides count bytes: with
    // four float channels a row takes 12 * 16 = 192.
    JEXResourceDesc descriptor() const {
        return {.m_width = kWidth,
                .m_height = kHeight,
                .m_pData = bytes_.data(),
                .m_nChannels = format_.nChannels,
                .m_rowStride = JEXVector::broadcast(kRowLength * pixelSize_),
                .m_pixelSize = JEXVector::broadcast(pixelSize_)};
    }

    float nearest(float x, float y, unsigned c) const {
        // The negated form also catches NaN, which fails every comparison, before the conversion
        // to int.
        if (!(x >= 0 && x < kWidth && y >= 0 && y < kHeight)) return 0;
        const uint8_t* pChannel = &bytes_[offsetOf(int(x), int(y), c)];
        return format_.bytesPerChannel == 1 ? *pChannel * std::bit_cast<float>(0x3B808081)
                                            : *reinterpret_cast<const float*>(pChannel);
    }

    float bilinear(float x, float y, unsigned c) const {
        x -= 0.5f;
        y -= 0.5f;
        // For x = 1.25 the shifted position is 0.75, so columns 0 and 1 weigh 0.25 and 0.75. On a
        // pixel centre floor and ceil agree and fx is 0. An infinite position makes the weight
        // infinity minus infinity, which is NaN.
        const float fx = x - std::floor(x), fy = y - std::floor(y);
        const auto along = [&](float row) {
            return nearest(std::floor(x), row, c) * (1 - fx) + nearest(std::ceil(x), row, c) * fx;
        };
        return along(std::floor(y)) * (1 - fy) + along(std::ceil(y)) * fy;
    }

private:
    size_t offsetOf(int x, int y, unsigned c) const {
        const size_t row = y * kRowLength * pixelSize_;
        // The blocked row stores four pixels together, one channel after the other: x = 5, c = 2
        // lies at 64 + 4 + 32 = 100 within its row, where interleaved floats would lie at 88.
        // Width and row length must therefore stay multiples of 4.
        if (format_.row == kJEXSamplersF4Blocked) return row + 16 * (x & ~3) + 4 * (x % 4) + 16 * c;
        return row + x * pixelSize_ + c * format_.bytesPerChannel;
    }

    Format format_;
    // Must stay declared before bytes_, whose initializer reads it.
    unsigned pixelSize_;
    Bytes bytes_;
};

std::array<Floats, 4> sample(JEXSampleFn sampler, const JEXResourceDesc& image, const Floats& x, const Floats& y) {
    const JEXVector coordinates[] = {std::bit_cast<JEXVector>(x), std::bit_cast<JEXVector>(y)};
    JEXSOARegister result{};
    sampler(coordinates, &image, &result);
    return std::bit_cast<std::array<Floats, 4>>(result);
}

class SamplerTest : public testing::TestWithParam<Format> {
protected:
    /// Without SSE4.1, its rows fall back to the SSE2 row of the same format.
    const JEXSamplerPair& samplers() const {
        const Format& format = GetParam();
        // Relies on the order of the enumerators: a row before kJEXSamplersF4SSE41 is used
        // whatever the processor supports.
        if (hasSSE41() || format.row < kJEXSamplersF4SSE41) return JEXSamplerPairTable[format.row];
        return *jexFindSamplers(format.bytesPerChannel, format.nChannels, false);
    }
};

TEST_P(SamplerTest, MatchesTheObviousArithmeticInsideOnCentresAndAcrossTheEdges) {
    std::mt19937 random(1);
    for (const auto guard : {Bytes::Guard::behind, Bytes::Guard::inFront}) {
        const Image image(GetParam(), guard);
        for (int round = 0; round < 600; ++round) {
            // Even rounds stay at least half a pixel inside, where all the neighbours of a
            // bilinear sample exist; odd rounds reach up to two pixels beyond the edges.
            const float margin = round % 2 ? 2.0f : -0.5f;
            const auto position = [&](int size) {
                const float at = std::uniform_real_distribution<float>(-margin, size + margin)(random);
                // Rounds take turns between pixel centres, multiples of a quarter and arbitrary
                // positions. As 2 and 3 share no factor, each kind meets both margins.
                return round % 3 == 0 ? std::floor(at) + 0.5f : round % 3 == 1 ? std::round(at * 4) / 4 : at;
            };
            Floats x, y;
            for (int lane = 0; lane < 4; ++lane) x[lane] = position(Image::kWidth), y[lane] = position(Image::kHeight);

            const auto nearest = sample(samplers().nearest, image.descriptor(), x, y);
            const auto bilinear = sample(samplers().bilinear, image.descriptor(), x, y);
            for (unsigned c = 0; c < GetParam().nChannels; ++c) {
                for (int lane = 0; lane < 4; ++lane) {
                    // The comparison is exact, so Image must round as the samplers do. Reordering
                    // its arithmetic, for example blending along y first, could change the last
                    // bit.
                    ASSERT_EQ(nearest[c][lane], image.nearest(x[lane], y[lane], c)) << x[lane] << ", " << y[lane];
                    ASSERT_EQ(bilinear[c][lane], image.bilinear(x[lane], y[lane], c)) << x[lane] << ", " << y[lane];
                }
            }
        }
    }
}

TEST_P(SamplerTest, WildPositionsAndEmptyImagesReadNothing) {
    const Image image(GetParam(), Bytes::Guard::behind);
    const Floats inside = {1.25f, 1.25f, 1.25f, 1.25f};
    for (const float wild : {NAN, INFINITY, -INFINITY, 3e9f, -3e9f, 2147483520.0f, -2147483648.0f, -0.49999994f - 1}) {
        // Lane 0 stays inside while the others are wild in x, in y and in both, which shows that a
        // rejected lane does not disturb its neighbour.
        const Floats x = {1.25f, wild, 1.25f, wild}, y = {1.25f, 1.25f, wild, wild};
        EXPECT_EQ(sample(samplers().nearest, image.descriptor(), x, y)[0], (Floats{image.nearest(1, 1, 0), 0, 0, 0}));
        const Floats filtered = sample(samplers().bilinear, image.descriptor(), x, y)[0];
        EXPECT_EQ(filtered[0], image.bilinear(1.25f, 1.25f, 0));
        // A finite position outside blends pixels that are all 0, but NaN and the infinities
        // produce NaN weights that even zeros do not cancel.
        EXPECT_TRUE(std::isfinite(wild) ? filtered[1] == 0 : std::isnan(filtered[1])) << wild;
    }

    // One step short of -1, where subtracting 1 and truncating would give -2.
    const Floats almostOutside = {-0.49999994f, 1.25f, 1.25f, 1.25f};
    EXPECT_EQ(sample(samplers().bilinear, image.descriptor(), almostOutside, inside)[0][0],
              image.bilinear(almostOutside[0], 1.25f, 0));

    JEXResourceDesc empty = image.descriptor();
    // With a null data pointer, a load from even the first pixel would crash instead of giving 0.
    empty.m_width = 0;
    empty.m_pData = nullptr;
    EXPECT_EQ(sample(samplers().nearest, empty, inside, inside)[0], Floats{});
    EXPECT_EQ(sample(samplers().bilinear, empty, inside, inside)[0], Floats{});
}

// The name needs both parts, since test names must be unique and some rows occur twice.
INSTANTIATE_TEST_SUITE_P(EveryFormat, SamplerTest, testing::ValuesIn(kFormats), [](const auto& info) {
    return "Row" + std::to_string(info.param.row) + "Channels" + std::to_string(info.param.nChannels);
});

TEST(SamplerChoice, FollowsTheFormatAndTheProcessor) {
    EXPECT_EQ(jexFindSamplers(4, 3, false)->bilinear, jexSampleBilinearF3);
    EXPECT_EQ(jexFindSamplers(4, 4, true)->nearest, jexSampleNearestF4SSE41);
    // Two float channels get the plain row even when SSE4.1 is allowed; unsupported combinations,
    // as below, give null.
    EXPECT_EQ(jexFindSamplers(4, 2, true)->nearest, jexSampleNearestF2);
    EXPECT_EQ(jexFindSamplers(4, 5, true), nullptr);
    EXPECT_EQ(jexFindSamplers(1, 2, true), nullptr);
    EXPECT_EQ(jexFindSamplers(2, 4, true), nullptr);
}

}  // namespace
