#include "JexShaderCompiler/sampling/Samplers.h"

#include <limits>

#include "JexShaderCompiler/sampling/Pixels.h"

using namespace JEXSampling;

namespace {

constexpr int kAllLanes = 0xF;

/// One integer for each lane, where scalar code can reach it.
struct Lanes {
    explicit Lanes(__m128i values) { _mm_store_si128(reinterpret_cast<__m128i*>(at), values); }
    alignas(16) std::int32_t at[4];
};

struct Offsets {
    std::ptrdiff_t at[4];
};

// The instruction sets. A coordinate that is NaN or beyond 32 bits becomes INT_MIN, which lies outside every image.

struct Sse2 {
    static __m128i floor(__m128 x) {
        const __m128i truncated = _mm_cvttps_epi32(x);
        const __m128i tooHigh = _mm_castps_si128(_mm_cmplt_ps(x, _mm_cvtepi32_ps(truncated)));
        const __m128i overflowed = _mm_cmpeq_epi32(truncated, _mm_set1_epi32(std::numeric_limits<int>::min()));
        return _mm_add_epi32(truncated, _mm_andnot_si128(overflowed, tooHigh));
    }

    static __m128i ceil(__m128 x) {
        const __m128 tooLow = _mm_cmplt_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(x)), x);
        return _mm_cvttps_epi32(_mm_add_ps(x, _mm_and_ps(tooLow, _mm_set1_ps(1.0f))));
    }

    static Offsets scaled(__m128i indices, const JEXVector& step) {
        const Lanes index(indices);
        const std::ptrdiff_t bytes = static_cast<std::int32_t>(step.lanes[0]);
        return {{index.at[0] * bytes, index.at[1] * bytes, index.at[2] * bytes, index.at[3] * bytes}};
    }

    template <int nChannels>
    static __m128 bytePixel(const std::byte* p) {
        return loadBytePixel<nChannels>(p);
    }
};

struct Sse41 {
    JEX_SSE41 static __m128i floor(__m128 x) { return _mm_cvttps_epi32(_mm_floor_ps(x)); }
    JEX_SSE41 static __m128i ceil(__m128 x) { return _mm_cvttps_epi32(_mm_ceil_ps(x)); }

    JEX_SSE41 static Offsets scaled(__m128i indices, const JEXVector& step) {
        const Lanes bytes(_mm_mullo_epi32(indices, loadInts(&step)));
        return {{bytes.at[0], bytes.at[1], bytes.at[2], bytes.at[3]}};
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
    static Offsets columns(__m128i x, const JEXResourceDesc& image) { return Isa::scaled(x, image.m_pixelSize); }
};

template <class Isa, int n>
struct Floats : Interleaved<Isa, n> {
    static __m128 load(const std::byte* p) {
        if constexpr (n == 1) return _mm_castsi128_ps(_mm_loadu_si32(p));
        if constexpr (n == 2) return _mm_castsi128_ps(_mm_loadu_si64(p));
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

    static Offsets columns(__m128i x, const JEXResourceDesc&) {
        const __m128i lane = _mm_and_si128(x, _mm_set1_epi32(3));
        const __m128i firstOfBlock = _mm_sub_epi32(x, lane);
        return Isa::scaled(_mm_add_epi32(_mm_slli_epi32(firstOfBlock, 2), lane), JEXVector::broadcast(sizeof(float)));
    }

    static __m128 load(const std::byte* p) {
        const auto channel = [p](int c) { return Floats<Isa, 1>::load(p + c * sizeof(JEXVector)); };
        return _mm_movelh_ps(_mm_unpacklo_ps(channel(0), channel(1)), _mm_unpacklo_ps(channel(2), channel(3)));
    }
};

/// One column or row of the image for each lane.
struct Line {
    Offsets offsets;
    int insideLanes;
};

int lanesBelow(__m128i indices, std::uint64_t size) {
    const __m128i below = _mm_cmplt_epi32(indices, _mm_set1_epi32(static_cast<std::int32_t>(size)));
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

template <class Format, bool bAllInside>
__m128 texel(const JEXResourceDesc& image, const Line& column, const Line& row, int lane) {
    if (!bAllInside && !((column.insideLanes & row.insideLanes) >> lane & 1)) return _mm_setzero_ps();
    return Format::load(static_cast<const std::byte*>(image.m_pData) + row.offsets.at[lane] + column.offsets.at[lane]);
}

template <class Format, bool bAllInside>
Quad texels(const JEXResourceDesc& image, const Line& column, const Line& row) {
    const auto at = [&](int lane) { return texel<Format, bAllInside>(image, column, row, lane); };
    return {{at(0), at(1), at(2), at(3)}};
}

template <class Format>
void fetch(__m128i x, __m128i y, const JEXResourceDesc& image, JEXSOARegister* pResult) {
    const Line column = columnsAt<Format>(x, image);
    const Line row = rowsAt<Format>(y, image);
    const bool bAllInside = (column.insideLanes & row.insideLanes) == kAllLanes;
    const Quad pixels =
        bAllInside ? texels<Format, true>(image, column, row) : texels<Format, false>(image, column, row);
    storeChannels<Format::nChannels>(pResult, transposed(pixels));
}

/// The four texels around each lane's position, and how far the position lies from the first of them.
struct Footprint {
    Line left, right, top, bottom;
    __m128 fx, fy;
};

template <class Format, bool bAllInside, int lane>
__m128 filterLane(const JEXResourceDesc& image, const Footprint& taps) {
    const auto mix = [](__m128 a, __m128 b, __m128 weight) {
        return _mm_add_ps(_mm_mul_ps(a, _mm_sub_ps(_mm_set1_ps(1.0f), weight)), _mm_mul_ps(b, weight));
    };
    const auto ofLane = [](__m128 v) {
        return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(lane, lane, lane, lane)));
    };
    const auto along = [&](const Line& row) {
        return mix(texel<Format, bAllInside>(image, taps.left, row, lane),
                   texel<Format, bAllInside>(image, taps.right, row, lane), ofLane(taps.fx));
    };
    return mix(along(taps.top), along(taps.bottom), ofLane(taps.fy));
}

template <class Format, bool bAllInside>
Quad filter(const JEXResourceDesc& image, const Footprint& taps) {
    return {{filterLane<Format, bAllInside, 0>(image, taps), filterLane<Format, bAllInside, 1>(image, taps),
             filterLane<Format, bAllInside, 2>(image, taps), filterLane<Format, bAllInside, 3>(image, taps)}};
}

struct Nearest {
    template <class Format>
    static void sample(const JEXVector* pCoordinates, const JEXResourceDesc& image, JEXSOARegister* pResult) {
        using Isa = typename Format::Isa;
        fetch<Format>(Isa::floor(loadFloats(&pCoordinates[0])), Isa::floor(loadFloats(&pCoordinates[1])), image,
                      pResult);
    }
};

struct Bilinear {
    template <class Format>
    static void sample(const JEXVector* pCoordinates, const JEXResourceDesc& image, JEXSOARegister* pResult) {
        using Isa = typename Format::Isa;
        const __m128 x = _mm_sub_ps(loadFloats(&pCoordinates[0]), _mm_set1_ps(0.5f));
        const __m128 y = _mm_sub_ps(loadFloats(&pCoordinates[1]), _mm_set1_ps(0.5f));
        const __m128i x0 = Isa::floor(x);
        const __m128i y0 = Isa::floor(y);
        const __m128 left = _mm_cvtepi32_ps(x0);
        const __m128 top = _mm_cvtepi32_ps(y0);

        const int lanesOnCentres = _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(left, x), _mm_cmpeq_ps(top, y)));
        if (lanesOnCentres == kAllLanes) return Nearest::sample<Format>(pCoordinates, image, pResult);

        const Footprint taps = {columnsAt<Format>(x0, image), columnsAt<Format>(Isa::ceil(x), image),
                                rowsAt<Format>(y0, image),    rowsAt<Format>(Isa::ceil(y), image),
                                _mm_sub_ps(x, left),          _mm_sub_ps(y, top)};
        const bool bAllInside = (taps.left.insideLanes & taps.right.insideLanes & taps.top.insideLanes &
                                 taps.bottom.insideLanes) == kAllLanes;
        storeChannels<4>(
            pResult, transposed(bAllInside ? filter<Format, true>(image, taps) : filter<Format, false>(image, taps)));
    }
};

/// Samples in the first of the formats that has the image's channel count, or else in the last.
template <class Filter, class Format, class... Others>
void sampleAs(const JEXVector* pCoordinates, const JEXResourceDesc& image, JEXSOARegister* pResult) {
    if constexpr (sizeof...(Others) > 0) {
        if (image.m_nChannels != Format::nChannels) return sampleAs<Filter, Others...>(pCoordinates, image, pResult);
    }
    Filter::template sample<Format>(pCoordinates, image, pResult);
}

}  // namespace

#define DEFINE_SAMPLER(target, Filter, name, ...)                                                                 \
    target JEX_ROUTINE void jexSample##Filter##name(const JEXVector* pCoordinates, const JEXResourceDesc* pImage, \
                                                    JEXSOARegister* pResult) noexcept {                           \
        sampleAs<Filter, __VA_ARGS__>(pCoordinates, *pImage, pResult);                                            \
    }
#define DEFINE_SAMPLER_PAIR(target, name, ...)         \
    DEFINE_SAMPLER(target, Nearest, name, __VA_ARGS__) \
    DEFINE_SAMPLER(target, Bilinear, name, __VA_ARGS__)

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
    static constexpr Choice kChoices[] = {
        {4, 1, kJEXSamplersF1, kJEXSamplersF1},      {4, 2, kJEXSamplersF2, kJEXSamplersF2},
        {4, 3, kJEXSamplersF3, kJEXSamplersF3SSE41}, {4, 4, kJEXSamplersF4, kJEXSamplersF4SSE41},
        {1, 3, kJEXSamplersU8, kJEXSamplersU8SSE41}, {1, 4, kJEXSamplersU8, kJEXSamplersU8SSE41},
    };
    for (const Choice& choice : kChoices) {
        if (choice.bytesPerChannel == bytesPerChannel && choice.nChannels == nChannels) {
            return &JEXSamplerPairTable[bSSE41 ? choice.sse41 : choice.sse2];
        }
    }
    return nullptr;
}
