// Float arithmetic, comparisons, minimum and maximum, the reciprocal square root and select.

#include <algorithm>
#include <cmath>
#include <limits>

#include "JexShaderCompiler/codegen/CodeGenerator.h"

namespace WGFShaderCompiler {

using namespace x86;

namespace {

constexpr std::pair<Mnemonic, Mnemonic> kSingleForms[] = {
    {movaps, movss},    {addps, addss},       {subps, subss},     {mulps, mulss},     {divps, divss},
    {sqrtps, sqrtss},   {rcpps, rcpss},       {rsqrtps, rsqrtss}, {minps, minss},     {maxps, maxss},
    {cmpeqps, cmpeqss}, {cmpneqps, cmpneqss}, {cmpltps, cmpltss}, {cmpleps, cmpless},
};

template <class Predicate>
bool isConstantThat(const ExpressionQuad& node, int i, Predicate predicate) {
    const QuadOperand* pConstant = node.constantInput(i);
    return pConstant &&
           std::ranges::all_of(pConstant->values, [&](uint32_t bits) { return predicate(std::bit_cast<float>(bits)); });
}

}  // namespace

Mnemonic CodeGenerator::vectorForm(Mnemonic packed) const {
    if (kind_ != CodeKind::scalar) return packed;
    const auto* pRow = std::ranges::find(kSingleForms, packed, &std::pair<Mnemonic, Mnemonic>::first);
    return pRow == std::end(kSingleForms) ? packed : pRow->second;
}

Operand CodeGenerator::wholeOperand(const Node& node, int i) {
    return kind_ == CodeKind::scalar && !node.constantInput(i) ? loadSourceToXmm(node, i) : sourceOperandXmm(node, i);
}

void CodeGenerator::generateBinary(const Node& node, Mnemonic form, int first, int second) {
    if (isCommutative(node.opcode) && !isLastUseInRegister(node, first) && isLastUseInRegister(node, second)) {
        std::swap(first, second);
    }
    // A loop's running sum or counter: the result goes straight into its mirror, which holds the source's last read.
    if (const std::optional<Xmm> mirror = mirrorForResult(node)) {
        const auto isLastReadOfMirror = [&](int i) {
            const BlockValue* pValue = sourceValue(node, i);
            return pValue && pValue->kind == RegisterKind::none && pValue->mirror == mirror->number &&
                   pValue->remainingUses == 1;
        };
        if (isCommutative(node.opcode) && !isLastReadOfMirror(first) && isLastReadOfMirror(second)) {
            std::swap(first, second);
        }
        if (isLastReadOfMirror(first)) {
            emit(form, *mirror, wholeOperand(node, second));
            values_.resultOf(node).mirror = mirror->number;
            return;
        }
    }
    const Xmm result = claimSourceXmm(node, first);
    const Mnemonic shaped = vectorForm(form);
    emit(shaped, result, shaped == form ? wholeOperand(node, second) : sourceOperandXmm(node, second));
    bindResult(node, result);
}

void CodeGenerator::generateSum(const Node& node) {
    const auto difference = asDifference(node);
    if (!difference) return generateBinary(node, addps);
    const auto& [minuend, subtrahend] = *difference;
    const Xmm result = claimSourceXmm(minuend.node, minuend.index);
    emit(vectorForm(subps), result, sourceOperandXmm(subtrahend.node, subtrahend.index));
    bindResult(node, result);
}

void CodeGenerator::generateUnary(const Node& node, Mnemonic form) {
    // The packed forms write all of their destination, so a source that is still needed, or that lies in memory, is
    // read where it is rather than copied first.
    if (vectorForm(form) == form && !isLastUseInRegister(node, 1)) {
        const Xmm result = allocateXmm();
        emit(form, result, wholeOperand(node, 1));
        bindResult(node, result);
        return;
    }
    const Xmm result = claimSourceXmm(node, 1);
    emit(vectorForm(form), result, result);
    bindResult(node, result);
}

/// Subtracting zero first makes this arithmetic, so a denormal is flushed if the caller's mode says so.
void CodeGenerator::generateSignOp(const Node& node, Mnemonic form, uint32_t bits) {
    const Xmm result = claimSourceXmm(node, 1);
    emit(vectorForm(subps), result, constantOperand({}));
    emit(form, result, constantOperand(splat(bits)));
    bindResult(node, result);
}

/// Of a NaN and a number the result is the number, where the instructions give their second operand.
void CodeGenerator::generateMinMax(const Node& node, Mnemonic form) {
    if (hasOption(OPT_SKIP_SPECIAL_VALUE_CHECKS) || isConstantThat(node, 2, [](float x) { return !std::isnan(x); })) {
        return generateBinary(node, form);
    }
    // The order of equal operands shows only in the sign of a zero.
    if (isConstantThat(node, 1, [](float x) { return std::isnormal(x); })) return generateBinary(node, form, 2, 1);

    const Xmm isNaN = allocateBlendMask();
    const Xmm result = claimSourceXmm(node, 1);
    const Xmm other = claimSourceXmm(node, 2);
    emit(movaps, isNaN, other);
    emit(cmpunordps, isNaN, isNaN);
    blend(other, result, isNaN);
    emit(vectorForm(form), result, other);
    bindResult(node, result);
}

/// The processor's estimate y, refined by one Newton step: y / 2 * (3 - x y y).
void CodeGenerator::generateRsq(const Node& node) {
    const bool bChecked = !hasOption(OPT_SKIP_SPECIAL_VALUE_CHECKS);
    const Xmm mask = allocateBlendMask();
    const Xmm x = loadSourceToXmm(node, 1);
    const Xmm estimate = copyOf(x);
    emit(vectorForm(rsqrtps), estimate, estimate);

    const Xmm result = copyOf(x);
    emit(vectorForm(mulps), result, estimate);
    emit(vectorForm(mulps), result, estimate);
    const Xmm scratch = copyOf(constantOperand(splat(3.0f)));
    emit(vectorForm(subps), scratch, result);
    emit(movaps, result, estimate);
    emit(vectorForm(mulps), result, constantOperand(splat(0.5f)));
    emit(vectorForm(mulps), result, scratch);

    if (bChecked) {
        // The step would turn an estimate of zero or infinity into NaN.
        emit(movaps, mask, estimate);
        emit(andps, mask, constantOperand(splat(0x7fffffff)));
        emit(xorps, scratch, scratch);
        emit(cmpeqps, scratch, mask);
        emit(cmpeqps, mask, constantOperand(splat(std::numeric_limits<float>::infinity())));
        emit(orps, mask, scratch);
        blend(result, estimate, mask);

        emit(movaps, mask, x);
        emit(pcmpeqd, mask, constantOperand(splat(1.0f)));
        blend(result, x, mask);
    }
    bindResult(node, result);
}

/// Any bit makes a condition true, so -0.0 is true.
void CodeGenerator::generateSelect(const Node& node) {
    constexpr int kIfTrue = 2, kIfFalse = 3;
    const Xmm mask = allocateBlendMask();
    const bool bMaskMeansTrue = isMaskInput(node, 1);
    copySource(mask, node, 1);
    if (!bMaskMeansTrue) emit(pcmpeqd, mask, constantOperand({}));

    const Xmm result = claimSourceXmm(node, bMaskMeansTrue ? kIfFalse : kIfTrue);
    blend(result, wholeOperand(node, bMaskMeansTrue ? kIfTrue : kIfFalse), mask);
    bindResult(node, result);
}

}  // namespace WGFShaderCompiler
