#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace WGFShaderCompiler {

/// exp and log are to base 2. pow takes (x, y), atan2 takes (y, x).
enum class MathRoutine : uint8_t { sin, cos, exp, log, pow, tan, asin, acos, atan, atan2 };
inline constexpr size_t kMathRoutineCount = 10;

/// A four-wide routine that generated code calls with an aligned stack and no home space: arguments in xmm0 and xmm1,
/// result in xmm0. The general-purpose registers that the Windows convention preserves always survive; the XMM
/// registers do not, so a function that calls a routine must save xmm6 to xmm15 in its prologue.
struct MathCallDescriptor {
    using Lanes = std::array<float, 4>;

    const void* function = nullptr;
    std::array<bool, 16> gprClobber{};  ///< By register number: what the caller must treat as destroyed.
    std::array<bool, 16> xmmClobber{};

    /// Calls the routine at compile time, so that folded and generated code agree to the bit.
    Lanes evaluate(const Lanes& first, const Lanes& second = {}) const;
};

static_assert(sizeof(MathCallDescriptor) == 40);

struct MathRoutineTable {
    std::array<const MathCallDescriptor*, kMathRoutineCount> routines{};
};

/// The process-wide table that the back ends hand to the JIT.
const MathRoutineTable& mathRoutineTable();

/// The name of the built-in routine at this address, for listings; null for any other address.
const char* mathRoutineName(const void* function);

/// The table's entry. Without a table or an entry it is the built-in descriptor, which only the routines up to pow
/// have; for the others it is then null.
const MathCallDescriptor* findMathRoutine(const MathRoutineTable* table, MathRoutine routine);

}  // namespace WGFShaderCompiler
