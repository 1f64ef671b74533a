// Conversions between floats and integers, roundings and the fraction. Generated code never touches MXCSR.

#include "JexShaderCompiler/codegen/CodeGenerator.h"

namespace WGFShaderCompiler {

using namespace x86;

namespace {

constexpr Constant kSignBit = splat(0x80000000u);
constexpr Constant kOne = splat(1.0f);
constexpr Constant kLargestBelowOne = splat(0x1.fffffep-1f);
constexpr Constant kTwoTo23 = splat(0x1p23f);  // From here on every float is an integer.
constexpr Constant kTwoTo31 = splat(0x1p31f);
constexpr Constant kTwoTo32 = splat(0x1p32f);

/// The immediate of roundps.
enum RoundingMode { kToNearestEven, kDown, kUp, kTowardZero };

RoundingMode modeOf(QuadOpcode rounding) {
    switch (rounding) {
        case QOP_ROUND_NI: return kDown;
        case QOP_ROUND_PI: return kUp;
        case QOP_ROUND_Z: return kTowardZero;
        default: return kToNearestEven;
    }
}

}  // namespace

/// Saturates, and gives 0 for NaN. The instruction gives INT_MIN for all that is out of range.
void CodeGenerator::generateFloatToInt(const Node& node) {
    const Xmm x = claimSourceXmm(node, 1);
    const Xmm result = allocateXmm();
    const Xmm tooLarge = copyOf(x);
    emit(cvttps2dq, result, x);
    emit(cmpnltps, tooLarge, constantOperand(kTwoTo31));
    emit(xorps, result, tooLarge);
    emit(cmpordps, x, x);
    emit(andps, result, x);
    bindResult(node, result);
}

/// Saturates, and gives 0 for NaN. Values in the upper half of the range are converted 2^31 lower.
void CodeGenerator::generateFloatToUint(const Node& node) {
    const Xmm result = claimSourceXmm(node, 1);
    emit(maxps, result, constantOperand({}));
    const Xmm tooLarge = copyOf(result);
    emit(cmpnltps, tooLarge, constantOperand(kTwoTo32));
    const Xmm upperHalf = copyOf(result);
    emit(cmpnltps, upperHalf, constantOperand(kTwoTo31));
    const Xmm bias = copyOf(upperHalf);
    emit(andps, bias, constantOperand(kTwoTo31));

    emit(subps, result, bias);
    emit(cvttps2dq, result, result);
    emit(pslld, upperHalf, 31);
    emit(por, result, upperHalf);
    emit(por, result, tooLarge);
    bindResult(node, result);
}

/// Both halves convert exactly, so their sum is the only rounding.
void CodeGenerator::generateUintToFloat(const Node& node) {
    const Xmm high = claimSourceXmm(node, 1);
    const Xmm low = copyOf(high);
    emit(psrld, high, 16);
    emit(pand, low, constantOperand(splat(0xFFFF)));
    emit(cvtdq2ps, high, high);
    emit(cvtdq2ps, low, low);
    emit(mulps, high, constantOperand(splat(0x1p16f)));
    emit(addps, high, low);
    bindResult(node, high);
}

void CodeGenerator::generateRound(const Node& node) {
    bindResult(node, emitRound(loadSourceToXmm(node, 1), node.opcode));
}

/// x - floor(x), which for a tiny negative x rounds to 1 and must stay below it. A NaN passes the minimum.
void CodeGenerator::generateFraction(const Node& node) {
    const Xmm x = claimSourceXmm(node, 1);
    const Xmm result = emitRound(x, QOP_ROUND_NI);
    emit(subps, x, result);
    emit(movaps, result, constantOperand(kLargestBelowOne));
    emit(minps, result, x);
    bindResult(node, result);
}

/// Rounds into a new register. The sign survives, and so do large values, infinities and NaN.
Xmm CodeGenerator::emitRound(Xmm x, QuadOpcode rounding) {
    const RoundingMode mode = modeOf(rounding);
    const Xmm result = allocateXmm();
    if (hasSse41()) {
        emit(roundps, result, x, static_cast<int>(mode));
        return result;
    }

    emit(mode == kToNearestEven ? cvtps2dq : cvttps2dq, result, x);
    emit(cvtdq2ps, result, result);
    const Xmm scratch = allocateXmm();
    if (mode == kDown || mode == kUp) {
        emit(movaps, scratch, x);
        emit(mode == kDown ? cmpltps : cmpnleps, scratch, result);
        emit(andps, scratch, constantOperand(kOne));
        emit(mode == kDown ? subps : addps, result, scratch);
    }

    // What is taken from x itself: all of a large value, and the sign of any other.
    emit(movaps, scratch, constantOperand(kSignBit));
    emit(andnps, scratch, x);
    emit(cmpnltps, scratch, constantOperand(kTwoTo23));
    emit(orps, scratch, constantOperand(kSignBit));
    blend(result, x, scratch);
    return result;
}

}  // namespace WGFShaderCompiler
