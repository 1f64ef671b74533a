/*
 * Samples an image at four positions at once, taking the nearest pixel or filtering bilinearly.
 * Templates combine an instruction set, a pixel format and a filter. Positions become integer
 * columns and rows, which become byte offsets plus a mask of the lanes inside the image; a Tap
 * then loads one texel per lane, or zero. Bilinear mixes four taps, and hands over to Nearest when
 * every position lies on a pixel centre. The exported functions fix the template arguments, and
 * `jexFindSamplers` picks a pair of them from a static table.
 */
#include "JexShaderCompiler/sampling/Samplers.h"

#include <limits>

#include "JexShaderCompiler/sampling/Pixels.h"

using namespace JEXSampling;

namespace {

// One bit per lane, as _mm_movemask_ps returns them.
constexpr int kAllLanes = 0xF;

// The instruction sets. A coordinate that is NaN or beyond 32 bits becomes INT_MIN, which lies outside every image.

struct Sse2 {
    static __m128i floor(__m128 x) {
        const __m128i truncated = _mm_cvttps_epi32(x);
        // Truncation rounds negative fractions up: -1.25 becomes -1, which is above x. The
        // comparison then gives -1 as an integer, and adding that makes -2.
        const __m128i tooHigh = _mm_castps_si128(_mm_cmplt_ps(x, _mm_cvtepi32_ps(truncated)));
        // Keeps INT_MIN as it is. Without this, -3e9 would truncate to INT_MIN, count as too high
        // and wrap round to INT_MAX.
        const __m128i overflowed = _mm_cmpeq_epi32(truncated, _mm_set1_epi32(std::numeric_limits<int>::min()));
        return _mm_add_epi32(truncated, _mm_andnot_si128(overflowed, tooHigh));
    }

    static __m128i ceil(__m128 x) {
        const __m128 tooLow = _mm_cmplt_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(x)), x);
        return _mm_cvttps_epi32(_mm_add_ps(x, _mm_and_ps(tooLow, _mm_set1_ps(1.0f))));
    }

    static __m128i scaled(__m128i indices, const JEXVector& step) {
        // SSE2 multiplies only lanes 0 and 2, so lanes 1 and 3 are shifted down for a second
        // product, which uses lanes 0 and 2 of `step` again. The result is therefore right only if
        // `step` holds the same value in lanes 0 and 1, and in lanes 2 and 3.
        const __m128i even = _mm_mul_epu32(indices, loadInts(&step));
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(indices, 32), loadInts(&step));
        // Keeps the low 32 bits of each product. These are the same for signed and unsigned
        // factors, so the unsigned multiplication does not matter.
        return _mm_or_si128(_mm_and_si128(even, _mm_setr_epi32(-1, 0, -1, 0)), _mm_slli_epi64(odd, 32));
    }

    template <int nChannels>
    static __m128 bytePixel(const std::byte* p) {
        return loadBytePixel<nChannels>(p);
    }
};

struct Sse41 {
    // The value is already whole when it is converted, so truncation changes nothing, and
    // out-of-range input gives INT_MIN as in Sse2.
    JEX_SSE41 static __m128i floor(__m128 x) { return _mm_cvttps_epi32(_mm_floor_ps(x)); }
    JEX_SSE41 static __m128i ceil(__m128 x) { return _mm_cvttps_epi32(_mm_ceil_ps(x)); }

    JEX_SSE41 static __m128i scaled(__m128i indices, const JEXVector& step) {
        return _mm_mullo_epi32(indices, loadInts(&step));
    }

    template <int nChannels>
    JEX_SSE41 static __m128 bytePixel(const std::byte* p) {
        return normalized(_mm_cvtepu8_epi32(loadPixelBytes<nChannels>(p)));
    }
};

// The pixel formats. `load` reads exactly one pixel's bytes.

template <class InstructionSet, int n>
struct Interleaved {
    using Isa = InstructionSet;
    static constexpr int nChannels = n;
    static __m128i columns(__m128i x, const JEXResourceDesc& image) { return Isa::scaled(x, image.m_pixelSize); }
};

template <class Isa, int n>
struct Floats : Interleaved<Isa, n> {
    static __m128 load(const std::byte* p) {
        if constexpr (n == 1) return _mm_castsi128_ps(_mm_loadu_si32(p));
        if constexpr (n == 2) return _mm_castsi128_ps(_mm_loadu_si64(p));
        // Loads 8 and then 4 bytes to give (x, y, z, 0). A 16-byte load would run past the end of
        // the image at its last pixel.
        if constexpr (n == 3) return _mm_movelh_ps(Floats<Isa, 2>::load(p), Floats<Isa, 1>::load(p + 8));
        return loadFloats(p);
    }
};

template <class Isa, int n>
struct Bytes : Interleaved<Isa, n> {
    static __m128 load(const std::byte* p) { return Isa::template bytePixel<n>(p); }
};

struct BlockedFloats {
    using Isa = Sse2;
    static constexpr int nChannels = 4;

    static __m128i columns(__m128i x, const JEXResourceDesc&) {
        // A block of four pixels takes 64 bytes, and a pixel's first channel lies 4 * lane bytes
        // into it. For x = 6 the lane is 2 and the block starts at pixel 4, so the offset is 4 *
        // 16 + 2 * 4 = 72.
        const __m128i lane = _mm_and_si128(x, _mm_set1_epi32(3));
        const __m128i firstOfBlock = _mm_sub_epi32(x, lane);
        return _mm_add_epi32(_mm_slli_epi32(firstOfBlock, 4), _mm_slli_epi32(lane, 2));
    }

    static __m128 load(const std::byte* p) {
        // Within a block, the channels of one pixel are a whole vector apart: for the pixel at 72,
        // they are at 72, 88, 104 and 120.
        const auto channel = [p](int c) { return Floats<Isa, 1>::load(p + c * sizeof(JEXVector)); };
        return _mm_movelh_ps(_mm_unpacklo_ps(channel(0), channel(1)), _mm_unpacklo_ps(channel(2), channel(3)));
    }
};

/// One column or row of the image for each lane.
struct Line {
    __m128i offsets;  ///< In bytes.
    // Bit i is set when lane i's index lies inside the image.
    int insideLanes;
};

// Gives a bit for each lane with 0 <= index < size. The comparison is signed, so `size` must not
// exceed INT_MAX.
int lanesBelow(__m128i indices, std::uint64_t size) {
    const __m128i below = _mm_cmplt_epi32(indices, _mm_set1_epi32(static_cast<std::int32_t>(size)));
    // movemask reads sign bits, and the andnot clears those of negative indices. Indices (-1, 0,
    // 4, 5) with size 5 give 0b0110.
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(indices, below)));
}

template <class Format>
Line columnsAt(__m128i x, const JEXResourceDesc& image) {
    return {Format::columns(x, image), lanesBelow(x, image.m_width)};
}

template <class Format>
Line rowsAt(__m128i y, const JEXResourceDesc& image) {
    return {Format::Isa::scaled(y, image.m_rowStride), lanesBelow(y, image.m_height)};
}

/// One texel for each lane.
struct Tap {
    Tap(const Line& column, const Line& row, const JEXResourceDesc& image)
        : pData(static_cast<const std::byte*>(image.m_pData)), insideLanes(column.insideLanes & row.insideLanes) {
        // Stored to memory because each lane's offset is used on its own as an address. Offsets of
        // outside lanes are computed too, but mean nothing.
        storeFloats(&offsets, _mm_castsi128_ps(_mm_add_epi32(column.offsets, row.offsets)));
    }

    template <class Format, bool bAllInside>
    __m128 texel(int lane) const {
        // With bAllInside the test disappears at compile time, so the caller must have checked all
        // four lanes. Otherwise an outside lane gives zero without touching memory.
        return bAllInside || insideLanes >> lane & 1 ? Format::load(pData + offsets.lanes[lane]) : _mm_setzero_ps();
    }

    template <class Format, bool bAllInside>
    Quad channels() const {
        const auto at = [&](int lane) { return texel<Format, bAllInside>(lane); };
        return transposed({{at(0), at(1), at(2), at(3)}});
    }

    JEXVector offsets;
    const std::byte* pData;
    int insideLanes;
};

/// The four texels around each lane's position, and how far the position lies from the first of them.
struct Footprint {
    // The first digit is the column and the second the row, so t10 is the right neighbour of t00.
    Tap t00, t10, t01, t11;
    __m128 fx, fy;
};

// For finite values, weight 0 gives a and weight 1 gives b.
__m128 mix(__m128 a, __m128 b, __m128 weight) {
    return _mm_add_ps(_mm_mul_ps(a, _mm_sub_ps(_mm_set1_ps(1.0f), weight)), _mm_mul_ps(b, weight));
}

/// `read(tap)` gives whatever is to be filtered side by side.
__m128 mixTaps(const Footprint& taps, __m128 fx, __m128 fy, auto read) {
    // Mixes along x in both rows, then mixes the two results along y.
    return mix(mix(read(taps.t00), read(taps.t10), fx), mix(read(taps.t01), read(taps.t11), fx), fy);
}

template <class Format, bool bAllInside, int lane>
__m128 filterPixel(const Footprint& taps) {
    // Repeats one lane's weight four times, since here the vector lanes are the channels of a
    // single pixel. The lane is a template argument because the shuffle needs a constant.
    const auto ofLane = [](__m128 v) {
        return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(lane, lane, lane, lane)));
    };
    return mixTaps(taps, ofLane(taps.fx), ofLane(taps.fy),
                   [](const Tap& tap) { return tap.texel<Format, bAllInside>(lane); });
}

/// Filters pixel by pixel with the channels side by side, unless there is only one channel.
template <class Format, bool bAllInside>
Quad filterChannels(const Footprint& taps) {
    // A single channel already has one position per lane, so one mix with the per-lane weights
    // does the work of four. The other three vectors become zero.
    if constexpr (Format::nChannels == 1) {
        return {
            {mixTaps(taps, taps.fx, taps.fy, [](const Tap& tap) { return tap.channels<Format, bAllInside>().v[0]; })}};
    }
    return transposed({{filterPixel<Format, bAllInside, 0>(taps), filterPixel<Format, bAllInside, 1>(taps),
                        filterPixel<Format, bAllInside, 2>(taps), filterPixel<Format, bAllInside, 3>(taps)}});
}

/// Asks the cache for the texels that a later call is likely to read. Code samples a row four pixels at a time, and
/// where it samples mostly moves smoothly along the row, so the positions two groups on lie about 8/3 times as far
/// beyond these as the last of these lies from the first; one group on is too soon to hide a miss in main memory. A
/// wrong guess costs a little bandwidth and nothing else: only positions inside the image are fetched, and a prefetch
/// never faults.
template <class Format>
void prefetchAhead(__m128 x, __m128 y, const JEXResourceDesc& image) {
    using Isa = typename Format::Isa;
    const auto ahead = [](__m128 v) {
        const __m128 first = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 last = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
        // At one pixel per step, positions 10, 11, 12, 13 differ by 3 from first to last, and 3 *
        // 8/3 = 8 moves each on by two groups.
        return _mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(last, first), _mm_set1_ps(8.0f / 3.0f)));
    };
    const __m128i top = Isa::floor(ahead(y));
    const Line columns = columnsAt<Format>(Isa::floor(ahead(x)), image);
    const Line rows = rowsAt<Format>(top, image),
               nextRows = rowsAt<Format>(_mm_add_epi32(top, _mm_set1_epi32(1)), image);
    // A lane counts only if both rows are inside, because both are prefetched below.
    const int insideLanes = columns.insideLanes & rows.insideLanes & nextRows.insideLanes;
    if (!insideLanes) return;

    JEXVector offsets, nextOffsets;
    storeFloats(&offsets, _mm_castsi128_ps(_mm_add_epi32(columns.offsets, rows.offsets)));
    storeFloats(&nextOffsets, _mm_castsi128_ps(_mm_add_epi32(columns.offsets, nextRows.offsets)));
    const auto* pData = static_cast<const char*>(image.m_pData);
    for (int lane = 0; lane < 4; ++lane) {
        if (!(insideLanes >> lane & 1)) continue;
        _mm_prefetch(pData + offsets.lanes[lane], _MM_HINT_T0);
        _mm_prefetch(pData + nextOffsets.lanes[lane], _MM_HINT_T0);
    }
}

struct Nearest {
    template <class Format>
    static void sample(const JEXVector* pCoordinates, const JEXResourceDesc& image, JEXSOARegister* pResult) {
        using Isa = typename Format::Isa;
        // Pixel i covers the coordinates from i up to i + 1, so the floor is its index: 2.5 gives
        // pixel 2.
        const Tap tap(columnsAt<Format>(Isa::floor(loadFloats(&pCoordinates[0])), image),
                      rowsAt<Format>(Isa::floor(loadFloats(&pCoordinates[1])), image), image);
        storeChannels<Format::nChannels>(
            pResult, tap.insideLanes == kAllLanes ? tap.channels<Format, true>() : tap.channels<Format, false>());
    }
};

struct Bilinear {
    template <class Format>
    static void sample(const JEXVector* pCoordinates, const JEXResourceDesc& image, JEXSOARegister* pResult) {
        using Isa = typename Format::Isa;
        // Moves pixel centres to whole numbers. A coordinate of 3.25 becomes 2.75, which lies
        // between columns 2 and 3 with weight 0.75 on column 3.
        const __m128 x = _mm_sub_ps(loadFloats(&pCoordinates[0]), _mm_set1_ps(0.5f));
        const __m128 y = _mm_sub_ps(loadFloats(&pCoordinates[1]), _mm_set1_ps(0.5f));
        const __m128i x0 = Isa::floor(x);
        const __m128i y0 = Isa::floor(y);
        const __m128 left = _mm_cvtepi32_ps(x0);
        const __m128 top = _mm_cvtepi32_ps(y0);
        // Done before the shortcut below, so that both paths prefetch.
        prefetchAhead<Format>(x, y, image);

        // On a centre both weights are 0, and the texel there is the result. The shortcut needs
        // this in all four lanes, since a single lane off centre calls for filtering.
        const int lanesOnCentres = _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(left, x), _mm_cmpeq_ps(top, y)));
        if (lanesOnCentres == kAllLanes) return Nearest::sample<Format>(pCoordinates, image, pResult);

        // On a whole coordinate, ceil equals floor and both columns coincide. A position on the
        // last column's centre thus stays inside instead of tapping the column behind it.
        const Line column0 = columnsAt<Format>(x0, image), column1 = columnsAt<Format>(Isa::ceil(x), image);
        const Line row0 = rowsAt<Format>(y0, image), row1 = rowsAt<Format>(Isa::ceil(y), image);
        const Footprint taps = {{column0, row0, image}, {column1, row0, image}, {column0, row1, image},
                                {column1, row1, image}, _mm_sub_ps(x, left),    _mm_sub_ps(y, top)};
        // t00 covers the first column and row and t11 the second ones, so these two masks settle
        // t10 and t01 as well.
        const bool bAllInside = (taps.t00.insideLanes & taps.t11.insideLanes) == kAllLanes;
        storeChannels<4>(pResult,
                         bAllInside ? filterChannels<Format, true>(taps) : filterChannels<Format, false>(taps));
    }
};

/// Samples in the first of the formats that has the image's channel count, or else in the last.
template <class Filter, class Format, class... Others>
void sampleAs(const JEXVector* pCoordinates, const JEXResourceDesc& image, JEXSOARegister* pResult) {
    // The last format is used without a test, so the image must have one of the listed channel
    // counts. A list of one format never looks at m_nChannels.
    if constexpr (sizeof...(Others) > 0) {
        if (image.m_nChannels != Format::nChannels) return sampleAs<Filter, Others...>(pCoordinates, image, pResult);
    }
    Filter::template sample<Format>(pCoordinates, image, pResult);
}

}  // namespace

// The image pointer is dereferenced unchecked and must not be null.
#define DEFINE_SAMPLER(target, Filter, name, ...)                                                                 \
    target JEX_ROUTINE void jexSample##Filter##name(const JEXVector* pCoordinates, const JEXResourceDesc* pImage, \
                                                    JEXSOARegister* pResult) noexcept {                           \
        sampleAs<Filter, __VA_ARGS__>(pCoordinates, *pImage, pResult);                                            \
    }
#define DEFINE_SAMPLER_PAIR(target, name, ...)         \
    DEFINE_SAMPLER(target, Nearest, name, __VA_ARGS__) \
    DEFINE_SAMPLER(target, Bilinear, name, __VA_ARGS__)

// Where several formats are listed, the one tested first comes first. The SSE4.1 float samplers
// accept any count from one to four, whereas the SSE2 ones are tied to a single count.
DEFINE_SAMPLER_PAIR(, F1, Floats<Sse2, 1>)
DEFINE_SAMPLER_PAIR(, F2, Floats<Sse2, 2>)
DEFINE_SAMPLER_PAIR(, F3, Floats<Sse2, 3>)
DEFINE_SAMPLER_PAIR(, F4, Floats<Sse2, 4>)
DEFINE_SAMPLER_PAIR(, F4Blocked, BlockedFloats)
DEFINE_SAMPLER_PAIR(, U8, Bytes<Sse2, 4>, Bytes<Sse2, 3>)
DEFINE_SAMPLER_PAIR(JEX_SSE41, F3SSE41, Floats<Sse41, 3>, Floats<Sse41, 4>, Floats<Sse41, 2>, Floats<Sse41, 1>)
DEFINE_SAMPLER_PAIR(JEX_SSE41, F4SSE41, Floats<Sse41, 4>, Floats<Sse41, 3>, Floats<Sse41, 2>, Floats<Sse41, 1>)
DEFINE_SAMPLER_PAIR(JEX_SSE41, U8SSE41, Bytes<Sse41, 4>, Bytes<Sse41, 3>)

const JEXSamplerPair* jexFindSamplers(unsigned bytesPerChannel, unsigned nChannels, bool bSSE41) {
    struct Choice {
        unsigned bytesPerChannel, nChannels;
        JEXSamplerRow sse2, sse41;
    };
    // Three and four bytes share a row because the U8 samplers check the channel count themselves.
    // One and two floats use the same row with or without SSE4.1. The blocked row is not listed,
    // so callers must take it from the table directly.
    static constexpr Choice kChoices[] = {
        {4, 1, kJEXSamplersF1, kJEXSamplersF1},      {4, 2, kJEXSamplersF2, kJEXSamplersF2},
        {4, 3, kJEXSamplersF3, kJEXSamplersF3SSE41}, {4, 4, kJEXSamplersF4, kJEXSamplersF4SSE41},
        {1, 3, kJEXSamplersU8, kJEXSamplersU8SSE41}, {1, 4, kJEXSamplersU8, kJEXSamplersU8SSE41},
    };
    for (const Choice& choice : kChoices) {
        if (choice.bytesPerChannel == bytesPerChannel && choice.nChannels == nChannels) {
            // Points into a constant table that lives as long as the program; the caller must not
            // free it.
            return &JEXSamplerPairTable[bSSE41 ? choice.sse41 : choice.sse2];
        }
    }
    return nullptr;
}
