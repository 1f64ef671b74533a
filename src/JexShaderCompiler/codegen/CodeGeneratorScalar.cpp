/*
 * Generates code for one pixel and one component at a time, with integer work in general-purpose
 * registers. dispatchNode sends bitwise operations, shifts, additions and negations to two-operand
 * or in-place forms and passes other nodes to CodeGenerator, whose integer compare, select,
 * multiply and divide steps are overridden here. Minimum, maximum and select return to the base
 * class when SSE4.1 is present.
 */
#include "JexShaderCompiler/codegen/CodeGeneratorScalar.h"

#include "JexShaderCompiler/codegen/MultiplyPlan.h"

namespace WGFShaderCompiler {

using namespace x86;

namespace {

/// The conditional move that acts, after a cmp of the two inputs, when a comparison holds or when the second input
/// is the minimum or maximum.
Mnemonic conditionalMoveFor(QuadOpcode opcode) {
    // Signed and unsigned opcodes need different conditions for the same bits: 0xFFFFFFFF is below
    // 1 as a signed number but above it as an unsigned one. For a minimum or maximum, equal inputs
    // move nothing, as the first is already the answer.
    switch (opcode) {
        case QOP_IEQ: return cmove;
        case QOP_INE: return cmovne;
        case QOP_IGE: return cmovnl;
        case QOP_UGE: return cmovnb;
        case QOP_ILT:
        case QOP_IMAX: return cmovl;
        case QOP_ULT:
        case QOP_UMAX: return cmovb;
        case QOP_IMIN: return cmovnle;
        case QOP_UMIN: return cmovnbe;
        default: throwUnsupported();
    }
}

}  // namespace

void CodeGeneratorScalar::dispatchNode(const Node& node) {
    switch (node.opcode) {
        case QOP_AND:
        case QOP_OR:
        case QOP_XOR:
        case QOP_IADD:
        case QOP_ISHL:
        case QOP_ISHR:
        case QOP_USHR: return generateGprBinary(node);
        case QOP_NOT: return generateUnaryInteger(node, not_);
        case QOP_INEG: return generateUnaryInteger(node, neg);
        default: return CodeGenerator::dispatchNode(node);
    }
}

RegisterKind CodeGeneratorScalar::chooseLoadRegister(const Node& node) const {
    return node.opcode == QOP_LOAD_INT || node.opcode == QOP_LOAD_INT_INDIRECT ? RegisterKind::gpr : RegisterKind::xmm;
}

/// From whichever kind of register has the value.
void CodeGeneratorScalar::storeSource(const Address& target, const Node& node, int i) {
    const BlockValue* pValue = sourceValue(node, i);
    // A source without a block value is a constant and goes to memory as an immediate, without
    // taking a register.
    if (!pValue) return emit(mov, target, constantValue(node, i));
    if (pValue->kind == RegisterKind::gpr) return emit(mov, target, loadSourceToGpr(node, i));
    CodeGenerator::storeSource(target, node, i);
}

// Conditional moves and the one-operand multiply are such instructions, so a constant is first
// loaded into a register.
Operand CodeGeneratorScalar::sourceOperandGprNoImmediate(const Node& node, int i) {
    return node.constantInput(i) ? loadSourceToGpr(node, i) : sourceOperandGpr(node, i);
}

void CodeGeneratorScalar::generateUnaryInteger(const Node& node, Mnemonic form) {
    // The instruction overwrites its only operand, so the source must be claimed, not just loaded.
    const Gpr result = claimSourceGpr(node, 1);
    emit(form, result);
    bindResult(node, result);
}

void CodeGeneratorScalar::generateIntegerCompare(const Node& node) {
    const Gpr first = loadSourceToGpr(node, 1);
    const Operand second = sourceOperandGpr(node, 2);
    const Gpr result = allocateGpr();
    // The xor changes the flags, so it has to come before the cmp. The result stays 0 if the
    // comparison fails and becomes all ones if it holds; the ones come from a constant because
    // cmov takes no immediate.
    emit(xor_, result, result);
    emit(cmp, first, second);
    emit(conditionalMoveFor(node.opcode), result, splat(-1));
    bindResult(node, result);
}

// SSE4.1 has one instruction for a minimum, a maximum or a select, where the general-purpose registers need two.

void CodeGeneratorScalar::generateIntegerMinMax(const Node& node) {
    if (hasSse41()) return CodeGenerator::generateIntegerMinMax(node);
    const Gpr result = claimSourceGpr(node, 1);
    const Operand second = sourceOperandGprNoImmediate(node, 2);
    // The first input stays unless the second wins. For QOP_IMAX of 3 and 7, 3 is less than 7, so
    // cmovl takes the 7.
    emit(cmp, result, second);
    emit(conditionalMoveFor(node.opcode), result, second);
    bindResult(node, result);
}

void CodeGeneratorScalar::generateSelect(const Node& node) {
    if (hasSse41()) return CodeGenerator::generateSelect(node);
    const Gpr condition = loadSourceToGpr(node, 1);
    const Gpr result = claimSourceGpr(node, 2);
    // Fetched before the test, so that no load can come between the flags and the cmove. Any
    // nonzero condition keeps source 2.
    const Operand ifFalse = sourceOperandGprNoImmediate(node, 3);
    emit(test, condition, condition);
    emit(cmove, result, ifFalse);
    bindResult(node, result);
}

void CodeGeneratorScalar::generateIntegerMultiply(const Node& node) {
    // The one-operand forms leave the 64-bit product in edx:eax, and only its high half depends on
    // the sign: 0xFFFFFFFF times 2 has the high word -1 signed and 1 unsigned, but the low word
    // 0xFFFFFFFE in both. If nothing reads the high half, the shorter code below therefore serves
    // both opcodes and leaves the register choice free.
    if (isResultRead(node, kHighOrRemainder)) {
        reserve(edx);
        copySource(reserve(eax), node, 1);
        emit(node.opcode == QOP_IMUL_WIDE ? imul : mul, sourceOperandGprNoImmediate(node, 2));
        bindResult(node, eax, kLowOrQuotient);
        bindResult(node, edx, kHighOrRemainder);
        return;
    }
    const Gpr result = claimSourceGpr(node, 1);
    const Operand factor = sourceOperandGpr(node, 2);
    if (factor.isImmediate()) {
        emitMultiplyByConstant(list_, result, factor.immediate(), allocateGpr());
    } else {
        emit(imul, result, factor);
    }
    bindResult(node, result);
}

/// The instructions trap on a zero divisor, which gives all ones for both results, and on INT_MIN / -1.
void CodeGeneratorScalar::generateIntegerDivide(const Node& node) {
    reserve(edx);
    copySource(reserve(eax), node, 1);
    // Loaded once eax and edx are reserved, since both are overwritten before the division reads
    // the divisor. All registers are settled before the first jump, so every path reaches the end
    // with the same assignment.
    const Gpr divisor = loadSourceToGpr(node, 2);
    const Label byZero = list_.newLabel();
    const Label done = list_.newLabel();

    emit(test, divisor, divisor);
    emit(jz, byZero);
    emit(xor_, edx, edx);
    if (node.opcode == QOP_IDIVREM) {
        const Label ordinary = list_.newLabel();
        emit(cmp, divisor, -1);
        emit(jne, ordinary);
        // Dividing by -1 is negation, and edx already holds the remainder 0. 7 becomes -7, while
        // INT_MIN wraps to itself instead of trapping.
        emit(neg, eax);
        emit(jmp, done);
        defineLabel(ordinary);
        // Signed division takes its dividend from edx:eax, so cdq replaces the zero in edx with
        // copies of the sign. For -7 / 2, edx becomes -1 and idiv gives -3 with remainder -1; the
        // unsigned form needs the zero.
        emit(cdq);
    }
    emit(node.opcode == QOP_IDIVREM ? idiv : div_, divisor);
    emit(jmp, done);
    defineLabel(byZero);
    emit(mov, eax, -1);
    emit(mov, edx, -1);
    defineLabel(done);
    bindResult(node, eax, kLowOrQuotient);
    bindResult(node, edx, kHighOrRemainder);
}

}  // namespace WGFShaderCompiler
