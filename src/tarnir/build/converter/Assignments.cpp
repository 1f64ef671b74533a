// A target is a variable under any number of indices and swizzles. Its indices are evaluated once, outermost first,
// and wait on the expression stack; `indexSlot` is the position of the outermost one that belongs to the node in hand.

#include "parser/tree/Nodes.h"
#include "tarnir/build/FrontEndToIRConverter.h"
#include "tarnir/build/InstructionBuilder.h"
#include "tarnir/build/Utils.h"
#include "tarnir/build/converter/FunctionFrame.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

TOperator operatorWithin(TOperator assignment) {
    switch (assignment) {
        case EOpAddAssign: return EOpAdd;
        case EOpSubAssign: return EOpSub;
        case EOpMulAssign: return EOpMul;
        case EOpVectorTimesMatrixAssign: return EOpVectorTimesMatrix;
        case EOpVectorTimesScalarAssign: return EOpVectorTimesScalar;
        case EOpMatrixTimesScalarAssign: return EOpMatrixTimesScalar;
        case EOpMatrixTimesMatrixAssign: return EOpMatrixTimesMatrix;
        case EOpDivAssign: return EOpDiv;
        default: TARN_FAIL("false");
    }
}

const TIntermBinary& accessOf(const TIntermTyped& target) {
    const auto* pAccess = target.as<TIntermBinary>();
    TARN_CHECK(pAccess, "pAccess");
    const TOperator op = pAccess->getOp();
    TARN_CHECK(op == EOpVectorSwizzle || op == EOpIndexDirect || op == EOpIndexIndirect,
               "(op == EOpIndexDirect) || (op == EOpIndexIndirect)");
    return *pAccess;
}

bool isAssignable(const Type& type) {
    return type.isAtomic() || type.isVector() || type.isMatrix() || type.isRegion();
}

}  // namespace

void FrontEndToIRConverter::walkSimpleAssignment(const TIntermBinaryPtr& pAssignment) {
    TARN_CHECK(pAssignment->getLeft() && pAssignment->getRight(),
               "pAssignment && pAssignment->getLeft() && pAssignment->getRight()");
    walkExpression(pAssignment->getRight());
    const std::size_t indexSlot = expressionStack_.size();
    walkTargetIndices(*pAssignment->getLeft());

    const ValuePtr pValue = expressionStack_.at(indexSlot - 1);
    writeTarget(*pAssignment->getLeft(), indexSlot, pValue);
    expressionStack_.resize(indexSlot);
}

// As in a plain assignment, the operand comes first. The target's indices and its old value are read after it, so
// `v[i] += f(v)` sees what the call left.
void FrontEndToIRConverter::walkOpAssignmentExpression(const TIntermBinaryPtr& pAssignment) {
    const TIntermTyped& target = *pAssignment->getLeft();
    walkExpression(pAssignment->getRight());
    const std::size_t indexSlot = expressionStack_.size();
    walkTargetIndices(target);
    push(readTarget(target, indexSlot));
    push(expressionStack_.at(indexSlot - 1));
    walkOpExpression(pAssignment->getType(), operatorWithin(pAssignment->getOp()));

    const ValuePtr pValue = pop();
    writeTarget(target, indexSlot, pValue);
    expressionStack_.resize(indexSlot - 1);
    push(pValue);
}

// A whole scalar variable steps in place. Anything else is read, stepped by a scalar one in every component, and
// written back as an assignment would, its indices evaluated once: in `v[i++]++`, `i` steps before `v[i]` is read.
void FrontEndToIRConverter::walkIncrementDecrement(const TIntermUnaryPtr& pUnary) {
    const TIntermTyped& target = *pUnary->getOperand();
    const Opcode opcode = Utils::translateOperation(pUnary->getOp());
    const bool bPostfix = pUnary->getOp() == EOpPostIncrement || pUnary->getOp() == EOpPostDecrement;
    const std::size_t indexSlot = expressionStack_.size();
    walkTargetIndices(target);

    const ValuePtr pRead = readTarget(target, indexSlot);
    ValuePtr pResult = pRead;
    if (bPostfix) {
        pResult = emit(Instruction::Assign, pRead->type(), {pRead},
                       makeIdentifier(opcode, pRead->id().name() + VKIRConstants::suffixSavedId_));
    }
    const auto* pSymbol = target.as<TIntermSymbol>();
    if (pSymbol && pRead->type()->isAtomic()) {
        writeVariable(pFrame_->lookupSymbol(*pSymbol), opcode, pRead);
    } else {
        const ValuePtr pOne = target.getBasicType() == EbtInt
                                  ? ValuePtr(ConstantAtomicValue::createIntConstant(1, module()))
                                  : ConstantAtomicValue::createFloatConstant(1.0f, module());
        const ValuePtr pStepped = emit(opcode == Instruction::Increment ? Instruction::Add : Instruction::Subtract,
                                       pRead->type(), {pRead, pOne});
        writeTarget(target, indexSlot, pStepped);
        if (!bPostfix) pResult = pStepped;
    }
    expressionStack_.resize(indexSlot);
    push(pResult);
}

void FrontEndToIRConverter::walkTargetIndices(const TIntermTyped& target) {
    if (target.as<TIntermSymbol>()) return;
    const TIntermBinary& access = accessOf(target);
    if (access.isIndex()) walkExpression(access.getRight());
    walkTargetIndices(*access.getLeft());
}

ValuePtr FrontEndToIRConverter::readTarget(const TIntermTyped& target, std::size_t indexSlot) {
    if (const auto* pSymbol = target.as<TIntermSymbol>())
        return pFrame_->getInteriorValue(pFrame_->lookupSymbol(*pSymbol));

    const TIntermBinary& access = accessOf(target);
    if (!access.isIndex()) return readComponents(access, readTarget(*access.getLeft(), indexSlot));
    const ValuePtr pWhole = readTarget(*access.getLeft(), indexSlot + 1);
    return readElement(access, pWhole, expressionStack_[indexSlot]);
}

// Writing a part of a vector or matrix makes a new whole, which is then written in its turn.
void FrontEndToIRConverter::writeTarget(const TIntermTyped& target, std::size_t indexSlot, const ValuePtr& pValue) {
    if (const auto* pSymbol = target.as<TIntermSymbol>())
        return writeVariable(pFrame_->lookupSymbol(*pSymbol), Instruction::Assign, pValue);

    const TIntermBinary& access = accessOf(target);
    if (access.isIndex()) return writeElement(access, indexSlot, pValue);
    const ValuePtr pOld = readTarget(*access.getLeft(), indexSlot);
    writeTarget(*access.getLeft(), indexSlot,
                emit(Instruction::SwizzleLHS, pOld->type(), {pOld, makeSwizzleMask(access), pValue}));
}

void FrontEndToIRConverter::writeElement(const TIntermBinary& access, std::size_t indexSlot, const ValuePtr& pValue) {
    const ValuePtr pOld = readTarget(*access.getLeft(), indexSlot + 1);
    const ValuePtr pIndex = expressionStack_[indexSlot];
    if (pOld->type()->isArray()) {
        InstructionBuilder::createStoreArrayElement(pValue, pOld, pIndex, getOrGenerateCurrentBasicBlock());
        return;
    }
    const Opcode insert = pOld->type()->isMatrix() ? Instruction::InsertMatrixColumn : Instruction::InsertVectorElement;
    writeTarget(*access.getLeft(), indexSlot + 1, emit(insert, pOld->type(), {pValue, pOld, pIndex}));
}

void FrontEndToIRConverter::writeVariable(const Variable& variable, Opcode opcode, const ValuePtr& pOperand) {
    TARN_CHECK(!variable.isReadOnlyGlobal(), "pVar->mutability() != VariableValue::Read");
    savePendingReads(variable);
    InstructionBuilder::createUnary(opcode, pOperand->type(), pOperand, variable.valueName(),
                                    getOrGenerateCurrentBasicBlock());
}

// A read is only a name until an instruction takes it. One that is still waiting on the stack, like the first `x` in
// `f(x, x++)`, must become a copy before the name is given to another value.
void FrontEndToIRConverter::savePendingReads(const Variable& variable) {
    for (ValuePtr& pPending : expressionStack_) {
        if (pPending->id().name() == variable.valueName()) saveRead(pPending);
    }
}

void FrontEndToIRConverter::savePendingReads() {
    for (ValuePtr& pPending : expressionStack_) saveRead(pPending);
}

void FrontEndToIRConverter::saveRead(ValuePtr& pRead) {
    if (!isa<UnresolvedValue>(pRead) || !isAssignable(*pRead->type())) return;
    pRead = emit(Instruction::Assign, pRead->type(), {pRead},
                 makeIdentifier(Instruction::Assign, pRead->id().name() + VKIRConstants::suffixSavedId_));
}

}  // namespace Tarn::DazedIdarodar::ir
