// Integer operations on XMM lanes, and the few that any shape may want in a general-purpose register.

#include <bit>
#include <limits>

#include "JexShaderCompiler/codegen/CodeGenerator.h"
#include "JexShaderCompiler/codegen/MultiplyPlan.h"

namespace WGFShaderCompiler {

using namespace x86;

namespace {

constexpr Constant kAllOnes = splat(-1);
constexpr Constant kSignBit = splat(std::numeric_limits<int32_t>::min());
// The packed shifts clear a lane, or fill it with its sign, for a count above 31, so counts are
// cut to their low five bits: 33 shifts by 1.
constexpr uint32_t kShiftCountMask = 31;

struct ShiftForms {
    Mnemonic lanes, word;
};

// An opcode that is neither right shift gets the left-shift forms, so a caller that relies on the
// result must pass a shift.
ShiftForms shiftForms(QuadOpcode opcode) {
    if (opcode == QOP_ISHR) return {psrad, sar};
    if (opcode == QOP_USHR) return {psrld, shr};
    return {pslld, shl};
}

/// Nothing for a shift.
std::optional<Mnemonic> wordForm(QuadOpcode opcode) {
    switch (opcode) {
        case QOP_AND:
        case QOP_INDEX_AND: return and_;
        case QOP_OR: return or_;
        case QOP_XOR: return xor_;
        case QOP_IADD:
        case QOP_INDEX_ADD:
        case QOP_INDEX_ADD_UNSCALED: return add;
        default: return std::nullopt;
    }
}

}  // namespace

void CodeGenerator::generateNotNegate(const Node& node) {
    const Xmm result = claimSourceXmm(node, 1);
    const Operand allOnes = constantOperand(kAllOnes);
    emit(pxor, result, allOnes);
    // -x is ~x + 1, and subtracting all ones adds that 1 without another constant. For 5, ~5 is -6
    // and -6 - (-1) is -5. INT_MIN stays INT_MIN.
    if (node.opcode == QOP_INEG) emit(psubd, result, allOnes);
    bindResult(node, result);
}

/// The processor has only "equal" and "signed greater". Flipping the sign bits puts unsigned values in signed order.
void CodeGenerator::generateIntegerCompare(const Node& node) {
    const QuadOpcode opcode = node.opcode;
    const bool bEquality = opcode == QOP_IEQ || opcode == QOP_INE;
    // The comparison overwrites its first operand with "first > second". So a < b is computed as b
    // > a, which makes source 2 the register to claim.
    const Xmm result = claimSourceXmm(node, bEquality ? 1 : 2);
    if (opcode == QOP_ULT || opcode == QOP_UGE) {
        const Xmm first = claimSourceXmm(node, 1);
        // With a = 1 and b = 0xffffffff the flipped values are 0x80000001 and 0x7fffffff. As
        // signed numbers b is now the greater, so a < b comes out true.
        emit(pxor, result, constantOperand(kSignBit));
        emit(pxor, first, constantOperand(kSignBit));
        emit(pcmpgtd, result, first);
    } else {
        emit(bEquality ? pcmpeqd : pcmpgtd, result, wholeOperand(node, bEquality ? 2 : 1));
    }
    // What is in the register here is "equal" or "a < b"; inverting every bit gives "not equal" or
    // "a >= b".
    if (opcode == QOP_INE || opcode == QOP_IGE || opcode == QOP_UGE) emit(pxor, result, constantOperand(kAllOnes));
    bindResult(node, result);
}

void CodeGenerator::generateIntegerMinMax(const Node& node) {
    const bool bMinimum = node.opcode == QOP_IMIN || node.opcode == QOP_UMIN;
    const bool bUnsigned = node.opcode == QOP_UMIN || node.opcode == QOP_UMAX;
    if (hasSse41())
        return generateBinary(node, bUnsigned ? (bMinimum ? pminud : pmaxud) : (bMinimum ? pminsd : pmaxsd));

    // Without SSE4.1 a comparison makes a mask that is set where source 2 wins, and the blend
    // picks by it. The minimum asks result > other, the maximum other > result. For the minimum of
    // 3 and -2, 3 > -2 sets the mask and -2 is taken.
    const Xmm result = claimSourceXmm(node, 1);
    const Xmm other = loadSourceToXmm(node, 2);
    const Xmm takeOther = copyOf(bMinimum ? result : other);
    Xmm smaller = bMinimum ? other : result;
    if (bUnsigned) {
        // The sign flip must not reach `result` or `other`, because the blend below still needs
        // their real values.
        smaller = copyOf(smaller);
        emit(pxor, takeOther, constantOperand(kSignBit));
        emit(pxor, smaller, constantOperand(kSignBit));
    }
    emit(pcmpgtd, takeOther, smaller);
    blend(result, other, takeOther);
    bindResult(node, result);
}

void CodeGenerator::generateShift(const Node& node) {
    const Mnemonic form = shiftForms(node.opcode).lanes;
    const Xmm result = claimSourceXmm(node, 1);
    if (const QuadOperand* pCount = node.constantInput(2)) {
        // One count serves all lanes. It is read from the lowest lane in the result mask: mask
        // 0b0100 gives lane 2. For an empty mask the remainder brings the index back to lane 0.
        emit(form, result, pCount->values[std::countr_zero(node.resultMask) % 4] & kShiftCountMask);
    } else {
        const Xmm count = claimSourceXmm(node, 2);
        // The packed shift reads the low 64 bits of the count register as one number. The mask
        // therefore clears lane 1 as well as cutting lane 0; anything left in lane 1 would make
        // the count huge.
        emit(pand, count, constantOperand({{kShiftCountMask, 0, 0, 0}}));
        emit(form, result, count);
    }
    bindResult(node, result);
}

void CodeGenerator::generateShiftPerLane(const Node& node) {
    // A shift by a variable count takes it from cl, so ecx is set aside before other registers are
    // allocated.
    reserve(ecx);
    const Gpr word = allocateGpr();
    const Xmm values = loadSourceToXmm(node, 1);
    const Xmm counts = loadSourceToXmm(node, 2);
    const Xmm result = allocateXmm();
    forEachLane(kAllLanes, [&](unsigned lane) {
        extractLane(word, values, lane);
        extractLane(ecx, counts, lane);
        // The count needs no masking here, since a 32-bit shift uses only the low five bits of cl.
        emit(shiftForms(node.opcode).word, word, ecx);
        insertLane(result, word, lane, kAllLanes);
    });
    bindResult(node, result);
}

void CodeGenerator::generateGprBinary(const Node& node) {
    const std::optional<Mnemonic> form = wordForm(node.opcode);
    Operand second;
    if (form) {
        second = sourceOperandGpr(node, 2);
    } else if (node.constantInput(2)) {
        // An immediate count is reduced in advance, so 40 becomes 8.
        second = sourceOperandGpr(node, 2).immediate() & kShiftCountMask;
    } else {
        // ecx is reserved for the count before the result register is claimed, which keeps the two
        // apart.
        second = reserve(ecx);
        copySource(ecx, node, 2);
    }
    const Gpr result = claimSourceGpr(node, 1);
    emit(form.value_or(shiftForms(node.opcode).word), result, second);
    bindResult(node, result);
}

void CodeGenerator::generateIntegerMultiply(const Node& node) {
    // Only a read of the high half needs the full 64-bit product. The low 32 bits are the same for
    // signed and unsigned factors, so the paths below need not tell them apart.
    if (isResultRead(node, kHighOrRemainder)) return generateWideMultiply(node);
    if (multiplyByShifts(node)) return;
    const Xmm result = claimSourceXmm(node, 1);
    multiplyLow(result, sourceOperandXmm(node, 2));
    bindResult(node, result);
}

/// Follows the multiply plan of a constant factor, if it has only steps that work on four lanes.
bool CodeGenerator::multiplyByShifts(const Node& node) {
    const QuadOperand* pFactor = node.constantInput(2);
    // A constant with separate values for the lanes has no single plan, and goes to the general
    // multiply.
    if (!pFactor || pFactor->fourValues()) return false;
    const std::optional<MultiplyPlan> plan = planMultiplyByConstant(static_cast<int32_t>(pFactor->value()));
    if (!plan || !plan->hasOnlyShifts()) return false;

    const auto shift = [&](Xmm reg, const MultiplyPlan::Term& term) {
        if (term.amount > 0) emit(pslld, reg, term.amount);
    };
    const Xmm result = claimSourceXmm(node, 1);
    if (plan->combine == MultiplyPlan::Combine::single) {
        shift(result, plan->second);
    } else {
        // The copy is made before the first shift, so that both terms start from the source. A
        // difference with amounts 3 and 0 multiplies by 7: 5 gives 40 - 5 = 35.
        const Xmm second = copyOf(result);
        shift(result, plan->first);
        shift(second, plan->second);
        emit(plan->combine == MultiplyPlan::Combine::sum ? paddd : psubd, result, second);
    }
    bindResult(node, result);
    return true;
}

/// The instructions multiply lanes 0 and 2, so lanes 0 and 1 go there for one multiply, 2 and 3 for another.
void CodeGenerator::generateWideMultiply(const Node& node) {
    const bool bSigned = node.opcode == QOP_IMUL_WIDE;
    const Xmm a = loadSourceToXmm(node, 1);
    const Xmm b = loadSourceToXmm(node, 2);
    const Xmm scratch = allocateXmm();
    const auto productsOf = [&](uint8_t lanes) {
        const Xmm products = allocateXmm();
        emit(pshufd, products, a, lanes);
        emit(pshufd, scratch, b, lanes);
        emit(bSigned && hasSse41() ? pmuldq : pmuludq, products, scratch);
        return products;
    };
    const Xmm high = productsOf(shuffle(0, 0, 1, 1));
    const Xmm upperProducts = productsOf(shuffle(2, 2, 3, 3));
    if (isResultRead(node, kLowOrQuotient)) {
        const Xmm low = copyOf(high);
        // Each register holds low, high, low, high of two products, so the even lanes are the four
        // low halves. They are copied out before `high` is overwritten below.
        emit(shufps, low, upperProducts, shuffle(0, 2, 0, 2));
        bindResult(node, low, kLowOrQuotient);
    }
    emit(shufps, high, upperProducts, shuffle(1, 3, 1, 3));

    if (bSigned && !hasSse41()) {
        // Read as unsigned, a negative factor is 2^32 too large, which added the other factor to the high half.
        for (const auto& [factor, other] : {std::pair(a, b), std::pair(b, a)}) {
            // The shift makes a mask of the factor's sign, so `other` is subtracted only where the
            // factor is negative. For -1 * 5 the unsigned high half is 4, and 4 - 5 gives the
            // right -1.
            emit(movaps, scratch, factor);
            emit(psrad, scratch, 31);
            emit(pand, scratch, other);
            emit(psubd, high, scratch);
        }
    }
    bindResult(node, high, kHighOrRemainder);
}

/// A zero divisor gives all ones for both results, and INT_MIN / -1 gives INT_MIN. The instruction would trap on
/// either, even in a pixel that is masked off, so those lanes divide by 1.
void CodeGenerator::generateIntegerDivide(const Node& node) {
    const bool bSigned = node.opcode == QOP_IDIVREM;
    // The divide takes its dividend from edx:eax and leaves the quotient in eax and the remainder
    // in edx, so both are reserved before anything else is allocated.
    reserve(eax);
    reserve(edx);
    const Xmm wouldTrap = allocateBlendMask();
    const Gpr divisor = allocateGpr();
    const Xmm dividends = loadSourceToXmm(node, 1);
    const Xmm divisors = copyOf(loadSourceToXmm(node, 2));
    // This mask is made while the zeros are still there; the blend below replaces them with 1.
    const Xmm byZero = copyOf(divisors);
    emit(pcmpeqd, byZero, constantOperand({}));
    if (bSigned) {
        // Only INT_MIN and -1 together leave every bit set here.
        emit(movaps, wouldTrap, dividends);
        emit(pxor, wouldTrap, constantOperand(splat(std::numeric_limits<int32_t>::max())));
        emit(pand, wouldTrap, divisors);
        emit(pcmpeqd, wouldTrap, constantOperand(kAllOnes));
        emit(por, wouldTrap, byZero);
    } else {
        emit(movaps, wouldTrap, byZero);
    }
    blend(divisors, constantOperand(splat(1)), wouldTrap);

    const LaneMask lanes = computedLanes(node);
    const Xmm results[] = {allocateXmm(), allocateXmm()};
    forEachLane(lanes, [&](unsigned lane) {
        extractLane(eax, dividends, lane);
        extractLane(divisor, divisors, lane);
        // The upper half of the dividend must be its sign or zero extension. A leftover remainder
        // in edx could make the quotient overflow, which traps.
        bSigned ? emit(cdq) : emit(xor_, edx, edx);
        emit(bSigned ? idiv : div_, divisor);
        if (isResultRead(node, kLowOrQuotient)) insertLane(results[kLowOrQuotient], eax, lane, lanes);
        if (isResultRead(node, kHighOrRemainder)) insertLane(results[kHighOrRemainder], edx, lane, lanes);
    });
    for (const unsigned result : {kLowOrQuotient, kHighOrRemainder}) {
        if (!isResultRead(node, result)) continue;
        // 7 / 0 was run as 7 / 1, giving 7 and 0, and the OR turns both into all ones. INT_MIN /
        // -1 is not in this mask, so it keeps INT_MIN and remainder 0 from the division by 1.
        emit(por, results[result], byZero);
        bindResult(node, results[result], result);
    }
}

}  // namespace WGFShaderCompiler
