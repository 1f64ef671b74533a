#pragma once

// What the samplers and the row routines share: pixels in SSE registers.

#include <immintrin.h>

#include <cstring>

#include "JexShaderCompiler/runtime/DataBlocks.h"

// A routine takes all its helpers in: one call of System V code would make it save ten XMM registers.
#define JEX_ROUTINE __attribute__((flatten)) JEX_CALL
#define JEX_SSE41 __attribute__((target("sse4.1")))

namespace JEXSampling {

/// Four pixels, or their four channels.
struct Quad {
    __m128 v[4];
};

inline Quad transposed(Quad quad) {
    _MM_TRANSPOSE4_PS(quad.v[0], quad.v[1], quad.v[2], quad.v[3]);
    return quad;
}

inline __m128 loadFloats(const void* p) {
    return _mm_loadu_ps(static_cast<const float*>(p));
}

inline __m128i loadInts(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

inline void storeFloats(void* p, __m128 value) {
    _mm_storeu_ps(static_cast<float*>(p), value);
}

template <int nChannels>
void storeChannels(JEXSOARegister* pResult, const Quad& channels) {
#pragma GCC unroll 4
    for (int c = 0; c < nChannels; ++c) storeFloats(&pResult->components[c], channels.v[c]);
}

/// The three or four bytes of a pixel in the low lane, without reading past them.
template <int nChannels>
__m128i loadPixelBytes(const std::byte* p) {
    if constexpr (nChannels == 4) return _mm_loadu_si32(p);
    std::uint16_t low;
    std::memcpy(&low, p, sizeof low);
    return _mm_cvtsi32_si128(low | std::to_integer<int>(p[2]) << 16);
}

/// Bytes widened to 32 bits, as fractions of 255. The product differs from the quotient, and is what callers expect.
inline __m128 normalized(__m128i bytes) {
    return _mm_mul_ps(_mm_cvtepi32_ps(bytes), _mm_set1_ps(1.0f / 255.0f));
}

template <int nChannels>
__m128 loadBytePixel(const std::byte* p) {
    const __m128i zero = _mm_setzero_si128();
    return normalized(_mm_unpacklo_epi16(_mm_unpacklo_epi8(loadPixelBytes<nChannels>(p), zero), zero));
}

}  // namespace JEXSampling
