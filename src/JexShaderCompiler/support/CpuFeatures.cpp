/*
 * Reads the processor's identification through CPUID once and answers feature questions from the
 * cached record. hasSSE41 also consults a process-wide switch that disableSSE41 sets, while
 * hasSSSE3 and hasAVX ignore that switch. The execute functions test nothing before they run their
 * instruction.
 */
#include "JexShaderCompiler/support/CpuFeatures.h"

#include <cpuid.h>

#include <atomic>
#include <bit>
#include <optional>

namespace {

struct CpuidLeaf {
    uint32_t eax, ebx, ecx, edx;
};

std::optional<CpuidLeaf> cpuidQuery(uint32_t leaf) {
    CpuidLeaf result{};
    if (!__get_cpuid(leaf, &result.eax, &result.ebx, &result.ecx, &result.edx)) return std::nullopt;
    return result;
}

// Takes `count` bits from bit `first` upward; `count` must stay below 32. For 0x906EA, bits(word,
// 8, 4) is 6 and bits(word, 16, 4) is 9.
constexpr uint32_t bits(uint32_t word, int first, int count) {
    return word >> first & ((1u << count) - 1);
}

CpuInfo readCpuid() {
    const CpuidLeaf basic = cpuidQuery(1).value_or(CpuidLeaf{});
    const CpuidLeaf extended = cpuidQuery(0x80000001).value_or(CpuidLeaf{});
    const CpuidLeaf sizes = cpuidQuery(0x80000008).value_or(CpuidLeaf{});
    // Fields are stored raw: family and model are not combined with their extended parts, and
    // flushLineSize counts units of eight bytes, so 8 means 64.
    return {.processorType = bits(basic.eax, 12, 2),
            .family = bits(basic.eax, 8, 4),
            .model = bits(basic.eax, 4, 4),
            .extendedFamily = bits(basic.eax, 20, 8),
            .extendedModel = bits(basic.eax, 16, 4),
            .stepping = bits(basic.eax, 0, 4),
            .featuresEdx = basic.edx,
            .featuresEcx = basic.ecx,
            .extendedFeaturesEdx = extended.edx,
            .brand = bits(basic.ebx, 0, 4),
            .flushLineSize = bits(basic.ebx, 8, 8),
            .additionalInfo = basic.ebx,
            .extendedFeaturesEdxCopy = extended.edx,
            .extendedFeaturesEcx = extended.ecx,
            .addressSizes = sizes.eax,
            .coreCountField = sizes.ecx};
}

// Kept outside the cached record, so that disabling also works after the first probe.
std::atomic<bool> sse41Disabled = false;

}  // namespace

const CpuInfo& probeCpuFeatures() {
    static const CpuInfo info = readCpuid();
    return info;
}

bool hasSSE41() {
    return !sse41Disabled && (probeCpuFeatures().featuresEcx & bit_SSE4_1);
}

bool hasSSSE3() {
    return probeCpuFeatures().featuresEcx & bit_SSSE3;
}

bool hasAVX() {
    static const bool bAVX = [] {
        const uint32_t features = probeCpuFeatures().featuresEcx;
        // XGETBV faults unless the system has enabled it, which OSXSAVE reports, so this test must
        // come first.
        if (!(features & bit_AVX) || !(features & bit_OSXSAVE)) return false;
        // The system must save both the SSE and the AVX state.
        constexpr uint32_t kSSEAndAVXState = 0x6;
        uint32_t low;
        [[maybe_unused]] uint32_t high;
        asm("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        return (low & kSSEAndAVXState) == kSSEAndAVXState;
    }();
    return bAVX;
}

void clearUpperVectorHalves() {
    if (hasAVX()) asm volatile("vzeroupper");
}

std::optional<uint32_t> registerStateInUse() {
    // Leaf 0xD, sub-leaf 1, says in EAX bit 2 whether XGETBV takes ECX = 1.
    constexpr uint32_t kStateInUseReadable = 0x4;
    uint32_t eax, ebx, ecx, edx;
    if (!__get_cpuid_count(0xD, 1, &eax, &ebx, &ecx, &edx) || !(eax & kStateInUseReadable)) return std::nullopt;
    uint32_t low;
    [[maybe_unused]] uint32_t high;
    // Volatile because the state changes between calls, and two reads with equal inputs must not
    // be merged.
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return low;
}

void disableSSE41() {
    sse41Disabled = true;
}

__m128i executePmovzxbd(__m128i value) {
    asm("pmovzxbd %1, %0" : "=x"(value) : "x"(value));
    return value;
}

uint32_t executeCrc32(uint32_t value) {
    asm("crc32l %0, %0" : "+r"(value));
    return value;
}

__m128 executeHaddps(__m128 value) {
    asm("haddps %0, %0" : "+x"(value));
    return value;
}

__m128 executeOrps(__m128 value) {
    asm("orps %0, %0" : "+x"(value));
    return value;
}

__m128d executeOrpd(__m128d value) {
    asm("orpd %0, %0" : "+x"(value));
    return value;
}

// The value is both data and selector: each result byte is zero where the selector's top bit is
// set, else the byte its low four bits name.
__m128i executePshufb(__m128i value) {
    asm("pshufb %0, %0" : "+x"(value));
    return value;
}

uint32_t ceilingLog2(uint32_t value) {
    // Subtracting one keeps exact powers in place: 8 gives bit_width(7) = 3, 9 gives bit_width(8)
    // = 4. The guard stops 0 from wrapping round to 32.
    return value <= 1 ? 0 : std::bit_width(value - 1);
}
