#pragma once

// The samplers that SOA code calls through a JEXResourceDesc. Each reads an image at four positions, given in pixels
// with the centre of pixel (i, j) at (i + 0.5, j + 0.5). Whatever lies outside the image reads as zero, so bilinear
// edges fade out. Only the first n vectors of the result are defined for an image of n channels.

#include "JexShaderCompiler/runtime/DataBlocks.h"

using JEXSampler = void JEX_CALL(const JEXVector*, const JEXResourceDesc*, JEXSOARegister*) noexcept;

JEXSampler jexSampleNearestF1, jexSampleBilinearF1;
JEXSampler jexSampleNearestF2, jexSampleBilinearF2;
JEXSampler jexSampleNearestF3, jexSampleBilinearF3;
JEXSampler jexSampleNearestF4, jexSampleBilinearF4;
JEXSampler jexSampleNearestF4Blocked, jexSampleBilinearF4Blocked;
JEXSampler jexSampleNearestU8, jexSampleBilinearU8;
JEXSampler jexSampleNearestF3SSE41, jexSampleBilinearF3SSE41;
JEXSampler jexSampleNearestF4SSE41, jexSampleBilinearF4SSE41;
JEXSampler jexSampleNearestU8SSE41, jexSampleBilinearU8SSE41;

struct JEXSamplerPair {
    JEXSampleFn nearest;
    JEXSampleFn bilinear;
};

/// The rows of JEXSamplerPairTable.
enum JEXSamplerRow {
    kJEXSamplersF1,
    kJEXSamplersF2,
    kJEXSamplersF4,
    kJEXSamplersF3,
    kJEXSamplersF4Blocked,  ///< Rows made of blocks of four pixels, each laid out as a JEXSOARegister.
    kJEXSamplersU8,         ///< Three or four bytes a pixel.
    kJEXSamplersF4SSE41,
    kJEXSamplersF3SSE41,
    kJEXSamplersU8SSE41,
    kJEXNumSamplerRows
};

inline constexpr JEXSamplerPair JEXSamplerPairTable[kJEXNumSamplerRows] = {
    {jexSampleNearestF1, jexSampleBilinearF1},
    {jexSampleNearestF2, jexSampleBilinearF2},
    {jexSampleNearestF4, jexSampleBilinearF4},
    {jexSampleNearestF3, jexSampleBilinearF3},
    {jexSampleNearestF4Blocked, jexSampleBilinearF4Blocked},
    {jexSampleNearestU8, jexSampleBilinearU8},
    {jexSampleNearestF4SSE41, jexSampleBilinearF4SSE41},
    {jexSampleNearestF3SSE41, jexSampleBilinearF3SSE41},
    {jexSampleNearestU8SSE41, jexSampleBilinearU8SSE41},
};

/// The samplers of an interleaved pixel format; null when it has none.
const JEXSamplerPair* jexFindSamplers(unsigned bytesPerChannel, unsigned nChannels, bool bSSE41);
