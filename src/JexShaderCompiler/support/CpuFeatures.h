#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <optional>

/// The processor's identification, as CPUID reports it.
struct CpuInfo {
    uint32_t processorType;
    uint32_t family;
    uint32_t model;
    uint32_t extendedFamily;
    uint32_t extendedModel;
    uint32_t stepping;
    uint32_t featuresEdx;
    uint32_t featuresEcx;
    uint32_t extendedFeaturesEdx;
    uint32_t brand;
    uint32_t flushLineSize;
    uint32_t additionalInfo;
    uint32_t extendedFeaturesEdxCopy;  ///< Leaf 0x80000001 EDX once more: the record has a place for it twice.
    uint32_t extendedFeaturesEcx;
    uint32_t addressSizes;
    uint32_t coreCountField;
};
static_assert(sizeof(CpuInfo) == 16 * sizeof(uint32_t));

/// Asks the processor on the first call. Fields of leaves that it does not have are zero.
const CpuInfo& probeCpuFeatures();

bool hasSSE41();
bool hasSSSE3();
/// Whether the processor has AVX and the system saves the upper halves of its vector registers, asked once.
bool hasAVX();

/// Marks the upper halves of the vector registers clear where the processor has them. Wide-vector code that a host
/// ran before, and left without doing so, would otherwise make every SSE instruction after it wait on those halves.
void clearUpperVectorHalves();

/// The bit of the register state, as XGETBV gives it, that stands for the upper halves of the vector registers.
constexpr uint32_t kUpperHalvesState = 0x4;
/// Which parts of the register state are in use (XGETBV with ECX = 1), where the processor can tell.
std::optional<uint32_t> registerStateInUse();

/// Makes hasSSE41 answer no for the rest of the process.
void disableSSE41();

// Each of these executes one instruction on its argument and returns the result. A processor without the instruction
// faults, so they are for callers that know better, or that want to find out the hard way.
__m128i executePmovzxbd(__m128i value);
uint32_t executeCrc32(uint32_t value);
__m128 executeHaddps(__m128 value);
__m128 executeOrps(__m128 value);
__m128d executeOrpd(__m128d value);
__m128i executePshufb(__m128i value);

/// The smallest n for which 2 to the n is at least `value`; 0 for 0 and 1.
uint32_t ceilingLog2(uint32_t value);
