// Every rule here must give the same bits as the code generators' sequence for the opcode.

#include "JexShaderCompiler/dag/Evaluate.h"

#include <xmmintrin.h>

#include <cmath>
#include <functional>
#include <limits>

#include "JexShaderCompiler/support/MathRoutines.h"

namespace WGFShaderCompiler {
namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFF;
constexpr uint32_t kQuietNaNBit = 0x00400000;

/// The processor treats denormals as zeros even where it only passes them on, as in a minimum; the C library does not.
template <class Operation, class... Values>
ConstVal mapFloats(Operation operation, const Values&... values) {
    return mapLanes<float>(operation, values.flushDenormals()...);
}

template <class Operation, class... Values>
ConstVal mapWords(Operation operation, const Values&... values) {
    // Words are passed on without flushing, since small integers have the bit patterns of
    // denormals: the integer 1 would turn into 0.
    return mapLanes<uint32_t>(operation, values...);
}

float minimum(float a, float b) {
    // A NaN loses to a number on either side, because a < b is false when a is NaN and b is then
    // returned. Equal values also give b, which decides the sign when zeros of both signs meet.
    return std::isnan(b) || a < b ? a : b;
}

float maximum(float a, float b) {
    return std::isnan(b) || a > b ? a : b;
}

float fraction(float x) {
    // Infinity minus infinity would be a NaN too, but this fixes its exact bits.
    if (!std::isfinite(x)) return std::bit_cast<float>(kAllOnes);
    // For x = -1e-9 the floor is -1 and the difference rounds to 1.0, so the result is capped at
    // the largest float below 1.
    return std::min(x - std::floor(x), std::nextafter(1.0f, 0.0f));
}

template <class Integer>
Integer saturatingConversion(float x) {
    using Limits = std::numeric_limits<Integer>;
    // The clamp is done in double because the largest 32-bit integers have no exact float:
    // 2147483647 would round up to 2147483648 and overflow the cast. So 3e9 becomes 2147483647 as
    // a signed integer, and -5 becomes 0 as an unsigned one. NaN is caught first, since the clamp
    // would let it through to the cast.
    return std::isnan(x) ? 0 : static_cast<Integer>(std::clamp<double>(x, Limits::min(), Limits::max()));
}

/// The processor's estimate and one Newton-Raphson step.
float reciprocalSquareRoot(float x, bool checksSpecialValues) {
    const float estimate = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
    if (checksSpecialValues && x == 1.0f) return 1.0f;
    // Zero gives an infinite estimate and infinity gives zero. The step below would multiply the
    // two and turn either result into NaN.
    if (checksSpecialValues && (estimate == 0.0f || std::isinf(estimate))) return estimate;
    // For x = 4 and an estimate of 0.499 this is 0.2495 * (3 - 0.996004), about 0.499997. The
    // grouping affects rounding, so regrouping the factors can change the last bit.
    return (estimate * 0.5f) * (3.0f - estimate * (x * estimate));
}

/// What is left of a value after the subtraction of zero that starts each sign operation.
ConstVal canonical(const ConstVal& value) {
    // A signaling NaN comes out quiet, 0x7F800001 as 0x7FC00001, and denormals become zero. The
    // bits are returned as an integer, ready for the sign operations on words.
    return mapFloats([](float x) { return std::bit_cast<uint32_t>(x) | (std::isnan(x) ? kQuietNaNBit : 0); }, value);
}

ConstVal shuffle(const ConstVal& value, uint32_t code) {
    ConstVal result;
    // Two bits of the code choose the source of each lane, lowest lane first: 0xE4 keeps the order
    // and 0x1B reverses it.
    for (uint32_t i = 0; i < 4; ++i) result.lanes[i] = value.lanes[code >> 2 * i & 3];
    return result;
}

ConstVal merge(const ConstVal& chosen, ConstVal other, uint32_t mask) {
    // Bit i of the mask takes lane i from the chosen value, so mask 5 replaces lanes 0 and 2 of
    // the other.
    forEachLane(static_cast<LaneMask>(mask), [&](uint32_t i) { other.lanes[i] = chosen.lanes[i]; });
    return other;
}

ConstVal dotProduct(const ConstVal& a, const ConstVal& b, uint32_t mask) {
    const auto [x, y, z, w] = std::bit_cast<std::array<float, 4>>(mapFloats(std::multiplies(), a, b).lanes);
    const int length = std::popcount(mask);
    // Only the number of mask bits counts, and lanes are taken from x upward. The order of the
    // additions matters: with 1e8, 1 and -1e8, adding from the left gives 0 because the 1 is lost
    // in rounding.
    const float sum = length == 2 ? x + y : length == 3 ? (x + y) + z : (x + y) + (z + w);
    return ConstVal::ofBits(std::bit_cast<uint32_t>(sum));
}

/// Divides in 64 bits, where the lowest integer divided by -1 is no special case.
template <class Integer, class Operation>
ConstVal divide(Operation operation, const ConstVal& a, const ConstVal& b) {
    // Integer decides how a lane widens: 0xFFFFFFFF is -1 when signed and 4294967295 when not. A
    // zero divisor gives all ones for quotient and remainder alike. The lowest integer divided by
    // -1 is 2147483648 in 64 bits, which is cut to 0x80000000.
    return mapLanes<Integer>(
        [&](int64_t x, int64_t y) { return y == 0 ? kAllOnes : static_cast<uint32_t>(operation(x, y)); }, a, b);
}

ConstVal callMathRoutine(const MathRoutineTable* pTable, MathRoutine routine, const ConstVal& argument) {
    // All four lanes go through the routine at once. The lookup result is used unchecked, so the
    // table must yield a descriptor for the routine asked for.
    const auto result = findMathRoutine(pTable, routine)->evaluate(std::bit_cast<MathCallDescriptor::Lanes>(argument));
    return std::bit_cast<ConstVal>(result);
}

}  // namespace

std::optional<ConstVal> evaluateOperation(QuadOpcode opcode, const ConstVal& a, const ConstVal& b, const ConstVal& c,
                                          const MathRoutineTable* pMathRoutines, OptionFlags options) {
    // With the option set, the reciprocal square root, minimum and maximum drop their special
    // cases, so a constant must be evaluated with the same options as the code is generated with.
    const bool checks = !(options & OPT_SKIP_SPECIAL_VALUE_CHECKS);
    constexpr uint32_t kSign = ConstVal::kSignBit;

    switch (opcode) {
        case QOP_SHUFFLE: return shuffle(a, b.lanes[0]);
        case QOP_MERGE: return merge(a, b, c.lanes[0]);
        case QOP_DOT_MASKED: return dotProduct(a, b, c.lanes[0]);
        // The whole word is the condition, so any set bit selects y, even the lone sign bit of a
        // negative zero.
        case QOP_MOVC: return mapWords([](uint32_t x, uint32_t y, uint32_t z) { return x ? y : z; }, a, b, c);

        case QOP_ADD: return mapFloats(std::plus(), a, b);
        case QOP_MUL: return mapFloats(std::multiplies(), a, b);
        case QOP_DIV: return mapFloats(std::divides(), a, b);
        case QOP_RCP: return mapFloats([](float x) { return 1.0f / x; }, a);
        case QOP_SQRT: return mapFloats([](float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); }, a);
        case QOP_RSQ: return mapFloats([&](float x) { return reciprocalSquareRoot(x, checks); }, a);
        // Without the checks, a NaN on either side makes the comparison false and gives y, even
        // when x is the number.
        case QOP_MIN: return mapFloats([&](float x, float y) { return checks ? minimum(x, y) : x < y ? x : y; }, a, b);
        case QOP_MAX: return mapFloats([&](float x, float y) { return checks ? maximum(x, y) : x > y ? x : y; }, a, b);
        case QOP_FRC: return mapFloats(fraction, a);
        case QOP_ROUND_PI: return mapFloats([](float x) { return std::ceil(x); }, a);
        case QOP_ROUND_NI: return mapFloats([](float x) { return std::floor(x); }, a);
        case QOP_ROUND_Z: return mapFloats([](float x) { return std::trunc(x); }, a);
        // In the default rounding mode ties go to the even neighbor: 2.5 becomes 2 and 3.5 becomes
        // 4.
        case QOP_ROUND_NE: return mapFloats([](float x) { return std::nearbyint(x); }, a);
        case QOP_FABS: return mapWords([](uint32_t x) { return x & ~kSign; }, canonical(a));
        case QOP_FNEG: return mapWords([](uint32_t x) { return x ^ kSign; }, canonical(a));
        case QOP_FNEG_ABS: return mapWords([](uint32_t x) { return x | kSign; }, canonical(a));

        case QOP_EXP: return callMathRoutine(pMathRoutines, MathRoutine::exp, a);
        case QOP_LOG: return callMathRoutine(pMathRoutines, MathRoutine::log, a);
        case QOP_SIN: return callMathRoutine(pMathRoutines, MathRoutine::sin, a);
        case QOP_COS: return callMathRoutine(pMathRoutines, MathRoutine::cos, a);

        case QOP_FTOI: return mapFloats(saturatingConversion<int32_t>, a);
        case QOP_FTOU: return mapFloats(saturatingConversion<uint32_t>, a);
        case QOP_ITOF: return mapLanes<int32_t>([](int32_t x) { return static_cast<float>(x); }, a);
        // The word is read as unsigned, so 0xFFFFFFFF becomes 4294967296.0 here but -1.0 under
        // QOP_ITOF.
        case QOP_UTOF: return mapWords([](uint32_t x) { return static_cast<float>(x); }, a);

        case QOP_EQ: return mapFloats(std::equal_to(), a, b);
        // Of the four float comparisons, only this one is true when an input is NaN.
        case QOP_NE: return mapFloats(std::not_equal_to(), a, b);
        case QOP_GE: return mapFloats(std::greater_equal(), a, b);
        case QOP_LT: return mapFloats(std::less(), a, b);
        case QOP_IEQ: return mapWords(std::equal_to(), a, b);
        case QOP_INE: return mapWords(std::not_equal_to(), a, b);
        case QOP_IGE: return mapLanes<int32_t>(std::greater_equal(), a, b);
        case QOP_ILT: return mapLanes<int32_t>(std::less(), a, b);
        case QOP_UGE: return mapWords(std::greater_equal(), a, b);
        case QOP_ULT: return mapWords(std::less(), a, b);

        case QOP_AND: return mapWords(std::bit_and(), a, b);
        case QOP_OR: return mapWords(std::bit_or(), a, b);
        case QOP_XOR: return mapWords(std::bit_xor(), a, b);
        case QOP_NOT: return mapWords(std::bit_not(), a);
        // Each lane shifts by its own count.
        case QOP_ISHL: return mapWords([](uint32_t x, uint32_t n) { return x << n % 32; }, a, b);
        // The count is signed here, and -1 % 32 would stay negative, so it is masked instead: -1
        // shifts by 31. The shift copies the sign, so -8 by 1 gives -4.
        case QOP_ISHR: return mapLanes<int32_t>([](int32_t x, int32_t n) { return x >> (n & 31); }, a, b);
        case QOP_USHR: return mapWords([](uint32_t x, uint32_t n) { return x >> n % 32; }, a, b);

        // An index is one word, taken from lane x, that stands for every lane.
        case QOP_INDEX_AND: return ConstVal::ofBits(a.lanes[0] & b.lanes[0]);
        case QOP_INDEX_SHL: return ConstVal::ofBits(a.lanes[0] << b.lanes[0] % 32);
        case QOP_INDEX_ADD:
        case QOP_INDEX_ADD_UNSCALED: return ConstVal::ofBits(a.lanes[0] + b.lanes[0]);

        case QOP_IADD: return mapWords(std::plus(), a, b);
        case QOP_INEG: return mapWords(std::negate(), a);
        case QOP_IMAD: return mapWords([](uint32_t x, uint32_t y, uint32_t z) { return x * y + z; }, a, b, c);
        case QOP_IMIN: return mapLanes<int32_t>(std::ranges::min, a, b);
        case QOP_IMAX: return mapLanes<int32_t>(std::ranges::max, a, b);
        case QOP_UMIN: return mapWords(std::ranges::min, a, b);
        case QOP_UMAX: return mapWords(std::ranges::max, a, b);

        case QOP_IMUL_LOW:
        // The low 32 bits of a product are the same for signed and unsigned inputs, so the two
        // opcodes share a rule.
        case QOP_UMUL_LOW: return mapWords(std::multiplies(), a, b);
        // The 64-bit parameters widen the lanes before they are multiplied. The high word of
        // 0xFFFFFFFF times 1 is thus -1 here and 0 in the unsigned rule.
        case QOP_IMUL_HIGH: return mapLanes<int32_t>([](int64_t x, int64_t y) { return int32_t(x * y >> 32); }, a, b);
        case QOP_UMUL_HIGH: return mapWords([](uint64_t x, uint64_t y) { return uint32_t(x * y >> 32); }, a, b);
        case QOP_UDIV_QUOTIENT: return divide<uint32_t>(std::divides(), a, b);
        case QOP_UDIV_REMAINDER: return divide<uint32_t>(std::modulus(), a, b);
        case QOP_IDIV_QUOTIENT: return divide<int32_t>(std::divides(), a, b);
        case QOP_IDIV_REMAINDER: return divide<int32_t>(std::modulus(), a, b);
        // An empty result tells the caller that the operation cannot be evaluated here.
        default: return {};
    }
}

}  // namespace WGFShaderCompiler
