/*
 * Compares the processor record with a direct CPUID query, runs each probe routine on known input
 * and checks the rounding of ceilingLog2. The instruction test skips itself where the processor
 * lacks a needed extension.
 */
#include <gmock/gmock.h>

#include <climits>
#include <cpuid.h>
#include <cstring>

#include "JexShaderCompiler/support/CpuFeatures.h"

namespace {

template <class Vector, class Lane, size_t N>
std::array<Lane, N> lanesOf(const Vector& vector) {
    // N lanes must fill exactly the size of the vector, since that many bytes are copied.
    std::array<Lane, N> lanes;
    std::memcpy(lanes.data(), &vector, sizeof vector);
    return lanes;
}

/// The Castagnoli CRC of four little-endian bytes, started from `crc`, without the inversions.
uint32_t crc32cOf(uint32_t crc, uint32_t data) {
    for (int byte = 0; byte < 4; ++byte) {
        // The shift binds tighter than the mask, so this takes the bytes from the lowest up.
        crc ^= data >> 8 * byte & 0xFF;
        // The constant is the bit-reversed polynomial, so bits leave at the low end.
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? crc >> 1 ^ 0x82F63B78 : crc >> 1;
    }
    return crc;
}

TEST(CpuFeatures, TheRecordTakesTheSignatureApartAndKeepsTheExtendedFlagsTwice) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    ASSERT_TRUE(__get_cpuid(1, &eax, &ebx, &ecx, &edx));
    const CpuInfo& info = probeCpuFeatures();
    const uint32_t signature = info.extendedFamily << 20 | info.extendedModel << 16 | info.processorType << 12 |
                               info.family << 8 | info.model << 4 | info.stepping;
    // The mask drops the reserved bits 14, 15 and 28 to 31, which the record has no field for.
    EXPECT_EQ(signature, eax & 0x0FFF3FFF);
    // The upper half of EBX is left out because it holds the APIC id, which differs between cores.
    EXPECT_EQ(info.flushLineSize << 8 | info.brand, ebx & 0xFF0F);
    EXPECT_EQ(info.extendedFeaturesEdxCopy, info.extendedFeaturesEdx);
    EXPECT_NE(info.extendedFeaturesEdx, 0u);
}

TEST(CpuFeatures, EachProbeRoutineExecutesItsInstruction) {
    const uint32_t needed = bit_SSE3 | bit_SSSE3 | bit_SSE4_1 | bit_SSE4_2;
    if ((probeCpuFeatures().featuresEcx & needed) != needed) GTEST_SKIP() << "the processor lacks an instruction";

    const __m128i bytes = _mm_setr_epi8(3, 0, char(0x80), 1, char(0xFF), 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    EXPECT_THAT((lanesOf<__m128i, uint32_t, 4>(executePmovzxbd(bytes))), testing::ElementsAre(3, 0, 0x80, 1));
    // The vector is both the data and the shuffle mask: mask byte 3 fetches a 1, mask byte 0
    // fetches the 3, and 0x80 and 0xFF have their top bit set and give 0.
    EXPECT_THAT((lanesOf<__m128i, uint8_t, 16>(executePshufb(bytes))),
                testing::ElementsAre(1, 3, 0, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    // The value serves as both the starting CRC and the data.
    for (const uint32_t value : {0u, 1u, 0xDEADBEEFu, UINT_MAX}) EXPECT_EQ(executeCrc32(value), crc32cOf(value, value));

    const __m128 floats = _mm_setr_ps(1, 2, 30, 40);
    // Both operands are the same vector, so the sums 1 + 2 and 30 + 40 appear twice.
    EXPECT_THAT((lanesOf<__m128, float, 4>(executeHaddps(floats))), testing::ElementsAre(3, 70, 3, 70));
    EXPECT_THAT((lanesOf<__m128, float, 4>(executeOrps(floats))), testing::ElementsAre(1, 2, 30, 40));
    EXPECT_THAT((lanesOf<__m128d, double, 2>(executeOrpd(_mm_setr_pd(-0.5, 7)))), testing::ElementsAre(-0.5, 7));
}

TEST(CpuFeatures, CeilingLog2IsTheExponentOfTheNextPowerOfTwo) {
    // 5 gives 3 because 8 is the next power of two. Above 1 << 31 the answer is 32, a power that
    // no longer fits 32 bits.
    const std::pair<uint32_t, uint32_t> kCases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3},
                                                    {1u << 31, 31}, {(1u << 31) + 1, 32}, {UINT_MAX, 32}};
    for (const auto& [value, exponent] : kCases) EXPECT_EQ(ceilingLog2(value), exponent) << value;
}

}  // namespace
