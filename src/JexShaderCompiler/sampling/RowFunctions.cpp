/*
 * Converts image rows to and from SOA registers, one group of four pixels per call. Each exported
 * reader or writer wraps `readGroup` or `writeGroup` for one format type, whose `unpack` or `pack`
 * does the rearranging. Both work out the pixels left from the cursor's m_x, which only writing
 * advances, so a group has to be read before it is written. `jexFindRowFunctions` maps a pixel
 * layout to its pair of routines.
 */
#include "JexShaderCompiler/sampling/RowFunctions.h"

#include "JexShaderCompiler/runtime/RuntimeContext.h"
#include "JexShaderCompiler/sampling/Pixels.h"
#include "JexShaderCompiler/support/CpuFeatures.h"

using namespace JEXSampling;

namespace {

constexpr int kGroup = kJEXPixelsPerGroup;

/// (a[i], a[j], b[k], b[l])
template <int i, int j, int k, int l>
__m128 pick(__m128 a, __m128 b) {
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(l, k, j, i));
}

// The pixel formats. `unpack` and `pack` move one whole group between its bytes in the row and its channels.

/// Four pixels of n floats fill n vectors, which `Layout` rearranges.
template <class Layout, int n>
struct Floats {
    static constexpr int nChannels = n;
    static constexpr int kPixelSize = n * sizeof(float);

    static Quad unpack(const std::byte* p) {
        // Zeroed because only n of the four vectors are loaded, while `separate` receives the
        // whole Quad.
        Quad vectors = {};
#pragma GCC unroll 4
        // Four pixels of n floats take 16 * n bytes, which is exactly n vectors, so nothing beyond
        // the group is read.
        for (int i = 0; i < n; ++i) vectors.v[i] = loadFloats(p + i * sizeof(__m128));
        return Layout::separate(vectors);
    }

    static void pack(std::byte* p, const Quad& channels) {
        const Quad vectors = Layout::interleave(channels);
#pragma GCC unroll 4
        for (int i = 0; i < n; ++i) storeFloats(p + i * sizeof(__m128), vectors.v[i]);
    }
};

struct F1 : Floats<F1, 1> {
    static Quad separate(const Quad& vectors) { return vectors; }
    static Quad interleave(const Quad& channels) { return channels; }
};

struct F2 : Floats<F2, 2> {
    static Quad separate(const Quad& q) {
        // From (x0 y0 x1 y1) and (x2 y2 x3 y3), lanes 0 and 2 of each give the x values, lanes 1
        // and 3 the y values.
        return {{pick<0, 2, 0, 2>(q.v[0], q.v[1]), pick<1, 3, 1, 3>(q.v[0], q.v[1])}};
    }
    static Quad interleave(const Quad& q) {
        return {{_mm_unpacklo_ps(q.v[0], q.v[1]), _mm_unpackhi_ps(q.v[0], q.v[1])}};
    }
};

/// The three vectors are (x0 y0 z0 x1), (y1 z1 x2 y2) and (z2 x3 y3 z3).
struct F3 : Floats<F3, 3> {
    static Quad separate(const Quad& vectors) {
        const auto& [a, b, c, unused] = vectors.v;
        // A shuffle takes two inputs but each channel is spread over three, so values are paired
        // first. For x, lanes 0 and 3 of `a` then give x0 and x1, and lanes 0 and 2 of this vector
        // give x2 and x3.
        const __m128 x2y2x3y3 = pick<2, 3, 1, 2>(b, c);
        const __m128 y0z0y1z1 = pick<1, 2, 0, 1>(a, b);
        return {{pick<0, 3, 0, 2>(a, x2y2x3y3), pick<0, 2, 1, 3>(y0z0y1z1, x2y2x3y3), pick<1, 3, 0, 3>(y0z0y1z1, c)}};
    }

    static Quad interleave(const Quad& channels) {
        const auto& [x, y, z, unused] = channels.v;
        const __m128 x0x2y0y2 = pick<0, 2, 0, 2>(x, y);
        const __m128 y1y3z1z3 = pick<1, 3, 1, 3>(y, z);
        const __m128 z0z2x1x3 = pick<0, 2, 1, 3>(z, x);
        return {{pick<0, 2, 0, 2>(x0x2y0y2, z0z2x1x3), pick<0, 2, 1, 3>(y1y3z1z3, x0x2y0y2),
                 pick<1, 3, 1, 3>(z0z2x1x3, y1y3z1z3)}};
    }
};

/// A channel's four values lie in four different lanes of the three vectors, so blends can collect them.
struct F3SSE41 : Floats<F3SSE41, 3> {
    JEX_SSE41 static Quad separate(const Quad& vectors) {
        const auto& [a, b, c, unused] = vectors.v;
        // The first blend yields (x0 x3 x2 x1): the outer lanes from `a`, x3 from `c` and x2 from
        // `b`. swapLanes then restores pixel order.
        return swapLanes({{blend(a, c, b), blend(b, a, c), blend(c, b, a)}});
    }

    JEX_SSE41 static Quad interleave(const Quad& channels) {
        const auto [x, y, z, unused] = swapLanes(channels).v;
        return {{blend(x, y, z), blend(y, z, x), blend(z, x, y)}};
    }

    /// From pixel order to the lanes that the values have in memory, and back.
    static Quad swapLanes(const Quad& quad) {
        const auto& [x, y, z, unused] = quad.v;
        return {{pick<0, 3, 2, 1>(x, x), pick<1, 0, 3, 2>(y, y), pick<2, 1, 0, 3>(z, z)}};
    }

    JEX_SSE41 static __m128 blend(__m128 outer, __m128 lane1, __m128 lane2) {
        return _mm_blend_ps(_mm_blend_ps(outer, lane1, 0b0010), lane2, 0b0100);
    }
};

struct F4 : Floats<F4, 4> {
    static Quad separate(const Quad& pixels) { return transposed(pixels); }
    static Quad interleave(const Quad& channels) { return transposed(channels); }
};

/// The sixteen values as bytes, vector by vector. A product that no 32-bit integer holds gives 0.
__m128i toBytes(const Quad& quad) {
    // Rounds to nearest in the default rounding mode. The packs below saturate, so 1.2 becomes 306
    // and ends as 255, and -0.2 becomes -51 and ends as 0.
    const auto scaled = [&](int i) { return _mm_cvtps_epi32(_mm_mul_ps(quad.v[i], _mm_set1_ps(255.0f))); };
    return _mm_packus_epi16(_mm_packs_epi32(scaled(0), scaled(1)), _mm_packs_epi32(scaled(2), scaled(3)));
}

template <int n>
struct Bytes {
    // Four even for three-byte pixels, so their reader stores the fourth vector too.
    static constexpr int nChannels = 4;
    static constexpr int kPixelSize = n;

    static Quad unpack(const std::byte* p) {
        return transposed(
            {{loadBytePixel<n>(p), loadBytePixel<n>(p + n), loadBytePixel<n>(p + 2 * n), loadBytePixel<n>(p + 3 * n)}});
    }

    static void pack(std::byte* p, const Quad& channels) {
        JEXVector pixels;
        storeFloats(&pixels, _mm_castsi128_ps(toBytes(transposed(channels))));
#pragma GCC unroll 4
        // With n = 3 the fourth byte of each lane is dropped, and the group fills exactly 12
        // bytes.
        for (int i = 0; i < kGroup; ++i) std::memcpy(p + i * n, &pixels.lanes[i], n);
    }
};

struct BytesSSSE3 : Bytes<4> {
    __attribute__((target("ssse3"))) static void pack(std::byte* p, const Quad& channels) {
        // The channels are not transposed beforehand, so toBytes yields x0 x1 x2 x3 y0 and so on.
        // Bytes 0, 4, 8 and 12 then form the first pixel.
        const __m128i byteTranspose = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        storeFloats(p, _mm_castsi128_ps(_mm_shuffle_epi8(toBytes(channels), byteTranspose)));
    }
};

std::ptrdiff_t remainingPixels(const JEXRowCursor& cursor) {
    // Widened before subtracting so that the difference cannot overflow. It is negative once the
    // cursor has passed the end.
    return std::ptrdiff_t{cursor.m_xEnd} - cursor.m_x;
}

/// Copies the pixels of a row's last group. Kept apart so that only it pays for calling the C library.
__attribute__((noinline, cold)) JEX_CALL void copyPixels(void* pTo, const void* pFrom, std::ptrdiff_t nPixels,
                                                         int pixelSize) noexcept {
    // The test also stops a negative count, which would turn into a huge size.
    if (nPixels > 0) std::memcpy(pTo, pFrom, nPixels * pixelSize);
}

template <class Format>
void readGroup(JEXRowCursor& cursor, JEXSOARegister* pResult) {
    constexpr int kGroupSize = kGroup * Format::kPixelSize;
    const auto* pGroup = static_cast<const std::byte*>(cursor.m_pIn);
    // Moves by a full group even when fewer pixels remain; m_x is left for the writer to advance.
    cursor.m_pIn = pGroup + kGroupSize;

    std::byte padded[kGroupSize];
    // With m_x = 8 and m_xEnd = 10, two pixels are copied into the zeroed buffer, and `unpack` can
    // still load whole vectors.
    if (remainingPixels(cursor) < kGroup) [[unlikely]] {
        std::memset(padded, 0, kGroupSize);
        copyPixels(padded, pGroup, remainingPixels(cursor), Format::kPixelSize);
        pGroup = padded;
    }
    storeChannels<Format::nChannels>(pResult, Format::unpack(pGroup));
}

template <class Format>
void writeGroup(JEXRowCursor& cursor) {
    constexpr int kGroupSize = kGroup * Format::kPixelSize;
    const auto& [x, y, z, w] = cursor.m_pContext->SOAOutputRegister(0)->components;
    const Quad channels = {{loadFloats(&x), loadFloats(&y), loadFloats(&z), loadFloats(&w)}};
    auto* pGroup = static_cast<std::byte*>(cursor.m_pOut);
    // Taken before m_x moves on; afterwards a full last group would count as 0 pixels.
    const std::ptrdiff_t nPixels = remainingPixels(cursor);
    cursor.m_pOut = pGroup + kGroupSize;
    cursor.m_x += kGroup;

    if (nPixels >= kGroup) [[likely]]
        return Format::pack(pGroup, channels);
    // The whole group is packed locally and only the real pixels are copied out: for two F3
    // pixels, 24 of the 48 bytes.
    std::byte padded[kGroupSize];
    Format::pack(padded, channels);
    copyPixels(pGroup, padded, nPixels, Format::kPixelSize);
}

__attribute__((target("ssse3"))) JEX_ROUTINE void writeBytesSSSE3(JEXRowCursor* pCursor) noexcept {
    writeGroup<BytesSSSE3>(*pCursor);
}

JEX_ROUTINE void writeBytesSSE2(JEXRowCursor* pCursor) noexcept {
    writeGroup<Bytes<4>>(*pCursor);
}

// Set when this file's globals are initialised, so initialisers in other files must not call
// jexWriteRowU8C4 before that.
const JEXRowWriteFn kWriteBytes = hasSSSE3() ? writeBytesSSSE3 : writeBytesSSE2;

}  // namespace

// `target` goes on the exported function itself, and is left empty for the baseline instruction
// set.
#define DEFINE_READER(target, name, Format)                                                             \
    target JEX_ROUTINE void jexReadRow##name(JEXRowCursor* pCursor, JEXSOARegister* pResult) noexcept { \
        readGroup<Format>(*pCursor, pResult);                                                           \
    }
#define DEFINE_ROW_FUNCTIONS(target, name, Format)                              \
    DEFINE_READER(target, name, Format)                                         \
    target JEX_ROUTINE void jexWriteRow##name(JEXRowCursor* pCursor) noexcept { \
        writeGroup<Format>(*pCursor);                                           \
    }

// U8C4 gets only its reader from the macros, because its writer chooses an instruction set at run
// time.
DEFINE_ROW_FUNCTIONS(, F1, F1)
DEFINE_ROW_FUNCTIONS(, F2, F2)
DEFINE_ROW_FUNCTIONS(, F3, F3)
DEFINE_ROW_FUNCTIONS(JEX_SSE41, F3SSE41, F3SSE41)
DEFINE_ROW_FUNCTIONS(, F4, F4)
DEFINE_ROW_FUNCTIONS(, U8C3, Bytes<3>)
DEFINE_READER(, U8C4, Bytes<4>)

JEX_CALL void jexWriteRowU8C4(JEXRowCursor* pCursor) noexcept {
    kWriteBytes(pCursor);
}

JEXRowFunctions jexFindRowFunctions(unsigned bytesPerChannel, unsigned nChannels, bool bSSE41) {
    struct Choice {
        unsigned bytesPerChannel, nChannels;
        JEXRowFunctions functions;
    };
    static constexpr Choice kChoices[] = {
        {4, 1, {jexReadRowF1, jexWriteRowF1}},     {4, 2, {jexReadRowF2, jexWriteRowF2}},
        {4, 3, {jexReadRowF3, jexWriteRowF3}},     {4, 4, {jexReadRowF4, jexWriteRowF4}},
        {1, 3, {jexReadRowU8C3, jexWriteRowU8C3}}, {1, 4, {jexReadRowU8C4, jexWriteRowU8C4}},
    };
    // Tested before the table, whose entry for three floats would otherwise win. No other format
    // has a variant that depends on bSSE41.
    if (bSSE41 && bytesPerChannel == sizeof(float) && nChannels == 3) return {jexReadRowF3SSE41, jexWriteRowF3SSE41};
    for (const Choice& choice : kChoices) {
        if (choice.bytesPerChannel == bytesPerChannel && choice.nChannels == nChannels) return choice.functions;
    }
    // Reached for a layout such as two bytes per channel; both pointers are null.
    return {};
}
