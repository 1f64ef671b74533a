/*
 * Describes the vector math routines to the JIT: where each one is, what it is called and which
 * registers a call destroys. There are two sets of descriptors. The process-wide table covers all
 * the routines and marks every register as destroyed, while the built-in set covers the first five
 * and spares some general-purpose registers. findMathRoutine prefers the caller's table and falls
 * back on the built-in set.
 */
#include "JexShaderCompiler/support/MathRoutines.h"

#include <xmmintrin.h>

#include <bit>

using VectorRoutine = __m128(__m128, __m128);

extern "C" VectorRoutine jexSin, jexCos, jexExp, jexLog, jexPow, jexTan, jexAsin, jexAcos, jexAtan, jexAtan2;

namespace WGFShaderCompiler {
namespace {

// Element i is bit i of the set, so 0b101 marks registers 0 and 2.
constexpr std::array<bool, 16> registersIn(uint16_t set) {
    std::array<bool, 16> flags{};
    for (size_t i = 0; i < flags.size(); ++i) flags[i] = set >> i & 1;
    return flags;
}

constexpr auto kEveryRegister = registersIn(0xFFFF);
constexpr auto kVolatileGprs = registersIn(0b1111'0000'0111);  // rax, rcx, rdx and r8 to r11

MathCallDescriptor describe(VectorRoutine* routine, const std::array<bool, 16>& gprClobber = kEveryRegister) {
    return {reinterpret_cast<const void*>(routine), gprClobber, kEveryRegister};
}

struct NamedRoutine {
    VectorRoutine* routine;
    const char* name;
};

/// In the order of `MathRoutine`.
const NamedRoutine kNames[kMathRoutineCount] = {
    {jexSin, "jexSin"}, {jexCos, "jexCos"},   {jexExp, "jexExp"},   {jexLog, "jexLog"},   {jexPow, "jexPow"},
    {jexTan, "jexTan"}, {jexAsin, "jexAsin"}, {jexAcos, "jexAcos"}, {jexAtan, "jexAtan"}, {jexAtan2, "jexAtan2"},
};

const auto kTableRoutines = [] {
    std::array<MathCallDescriptor, kMathRoutineCount> routines;
    for (size_t i = 0; i < kMathRoutineCount; ++i) routines[i] = describe(kNames[i].routine);
    return routines;
}();

// findMathRoutine indexes this by enumerator, so the order must stay that of `MathRoutine`.
const MathCallDescriptor kBuiltInRoutines[] = {
    describe(jexSin, kVolatileGprs), describe(jexCos, kVolatileGprs), describe(jexExp, kVolatileGprs),
    describe(jexLog, kVolatileGprs), describe(jexPow, kVolatileGprs),
};

// Only addresses are stored, which are constants even though kTableRoutines is filled at run time.
constexpr MathRoutineTable kTable = [] {
    MathRoutineTable table;
    for (size_t i = 0; i < kMathRoutineCount; ++i) table.routines[i] = &kTableRoutines[i];
    return table;
}();

}  // namespace

MathCallDescriptor::Lanes MathCallDescriptor::evaluate(const Lanes& first, const Lanes& second) const {
    auto* routine = reinterpret_cast<VectorRoutine*>(const_cast<void*>(function));
    return std::bit_cast<Lanes>(routine(std::bit_cast<__m128>(first), std::bit_cast<__m128>(second)));
}

const MathRoutineTable& mathRoutineTable() {
    return kTable;
}

const char* mathRoutineName(const void* function) {
    for (const auto& [routine, name] : kNames) {
        if (reinterpret_cast<const void*>(routine) == function) return name;
    }
    return nullptr;
}

const MathCallDescriptor* findMathRoutine(const MathRoutineTable* table, MathRoutine routine) {
    const auto index = static_cast<size_t>(routine);
    if (table && table->routines[index]) return table->routines[index];
    // pow is 4 and finds the last built-in entry; tan is 5, past the end, and gives null.
    return index < std::size(kBuiltInRoutines) ? &kBuiltInRoutines[index] : nullptr;
}

}  // namespace WGFShaderCompiler
