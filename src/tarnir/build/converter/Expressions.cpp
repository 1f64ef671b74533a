#include <algorithm>

#include "backend_utils/IntermediateUtils.h"
#include "parser/tree/Nodes.h"
#include "tarnir/build/FrontEndToIRConverter.h"
#include "tarnir/build/InstructionBuilder.h"
#include "tarnir/build/TypeUtils.h"
#include "tarnir/build/Utils.h"
#include "tarnir/build/converter/FunctionFrame.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

PrimitiveType targetOf(Instruction::Opcode conversion) {
    switch (conversion) {
        case Instruction::IntToBool:
        case Instruction::FloatToBool: return PrimitiveType::Bool;
        case Instruction::BoolToFloat:
        case Instruction::IntToFloat: return PrimitiveType::Float;
        case Instruction::FloatToInt:
        case Instruction::BoolToInt: return PrimitiveType::Int;
        default: TARN_FAIL("false");
    }
}

std::size_t componentCount(const MatrixType& type) {
    return type.columnDim() * type.rowDim();
}

/// The elements, column by column, of a matrix with `pValue` on its diagonal.
ValueVector diagonalElements(const MatrixType& type, const ValuePtr& pValue, const ModulePtr& pModule) {
    ValueVector elements(componentCount(type), ConstantAtomicValue::createFloatConstant(0.0f, pModule));
    for (std::size_t i = 0; i < elements.size(); i += type.rowDim() + 1) elements[i] = pValue;
    return elements;
}

}  // namespace

void FrontEndToIRConverter::walkConstantExpression(const TIntermConstantUnionPtr& pConstant) {
    SyntaxTreeWalker::walkConstantExpression(pConstant);
    const TypePtr pType = TypeUtils::getType(pConstant->getType());
    TARN_CHECK(pType->isAtomic() || pType->isVector() || pType->isMatrix(),
               "Can only construct constant expression which are scalar, vector, or matrix");

    Utils::ScalarConstants scalars;
    for (int i = 0; i < pConstant->getSize(); ++i)
        scalars.push_back(Utils::generateConstantScalar(pConstant->value(i), module()));

    if (const auto pVectorType = asShared<VectorType>(pType)) {
        push(Utils::generateConstantVector(scalars, pVectorType, module()));
    } else if (const auto pMatrixType = asShared<MatrixType>(pType)) {
        push(Utils::generateConstantMatrix(scalars, pMatrixType, module()));
    } else {
        push(scalars.front());
    }
}

void FrontEndToIRConverter::walkVariableExpression(const TIntermSymbolPtr& pSymbol) {
    push(pFrame_->getInteriorValue(pFrame_->lookupSymbol(*pSymbol)));
}

void FrontEndToIRConverter::walkUnaryOp(const TType& type, TOperator op) {
    apply(Utils::translateOperation(op), TypeUtils::getType(type), 1);
}

void FrontEndToIRConverter::walkLogicalNot() {
    TARN_CHECK(top()->type()->isAtomicBool(), "pToBe->type()->isAtomicBool()");
    apply(Instruction::Not, getBoolType(), 1);
}

void FrontEndToIRConverter::walkVectorNot(TOperator op) {
    TARN_CHECK(op == EOpVectorLogicalNot, "op == EOpVectorLogicalNot");
    const auto pVectorType = asShared<VectorType>(top()->type());
    TARN_CHECK(pVectorType && pVectorType->elementType()->isAtomicBool(),
               "pVectorType && pVectorType->elementType()->isAtomicBool()");
    apply(Instruction::Not, pVectorType, 1);
}

void FrontEndToIRConverter::walkAnyOrAll(TOperator op) {
    apply(Utils::translateOperation(op), getBoolType(), 1);
}

void FrontEndToIRConverter::walkConvert(TOperator op) {
    // Only floats come in matrices, so `int4(m)` goes by way of a float4.
    if (const auto* pMatrixType = as<MatrixType>(top()->type()))
        walkConstructVector(TType(EbtFloat, EvqTemporary, static_cast<int>(componentCount(*pMatrixType))), 1);

    const Opcode opcode = Utils::translateOperation(op);
    const AtomicTypePtr pTarget = AtomicType::create(targetOf(opcode));
    const auto* pVectorType = as<VectorType>(top()->type());
    apply(opcode, pVectorType ? TypePtr(VectorType::create(pTarget, pVectorType->vectorDim())) : pTarget, 1);
}

void FrontEndToIRConverter::walkOpExpression(const TType& type, TOperator op) {
    ValueVector operands = pop(2);
    Opcode opcode = Utils::translateOperation(op);
    if (operands[0]->type()->isMatrix() && operands[1]->type()->isMatrix()) {
        if (opcode == Instruction::Multiply) opcode = Instruction::MatrixCompMul;
        if (opcode == Instruction::Divide) opcode = Instruction::MatrixCompDiv;
    }
    push(emit(opcode, TypeUtils::getType(type), std::move(operands)));
}

void FrontEndToIRConverter::walkComponentwiseExpression(TOperator op, const TType& type) {
    const TypePtr pType = TypeUtils::getType(type);
    TARN_CHECK(pType->isAtomic() || pType->isVector(), "pExpressionType->isAtomic() || pExpressionType->isVector()");
    apply(Utils::translateOperation(op), pType, nOperands(op));
}

void FrontEndToIRConverter::walkCallToIntrinsic(TOperator op, const SourceValueType& type,
                                                TarnVector<TIntermTypedPtr>& operands) {
    for (const TIntermTypedPtr& pOperand : operands) walkExpression(pOperand);
    const Opcode opcode =
        op == EOpAtan && operands.size() == 2 ? Instruction::ArcTangent2 : Utils::translateOperation(op);
    apply(opcode, TypeUtils::getType(type), operands.size());
}

void FrontEndToIRConverter::walkIndexedValue(const TIntermBinaryPtr& pIndex) {
    walkExpression(pIndex->getRight());
    const ValuePtr pWhole = evaluate(pIndex->getLeft());
    push(readElement(*pIndex, pWhole, pop()));
}

ValuePtr FrontEndToIRConverter::readElement(const TIntermBinary& access, const ValuePtr& pWhole,
                                            const ValuePtr& pIndex) {
    TARN_CHECK(pIndex->type()->isAtomicInt(), "pIndex->type()->isAtomicInt()");
    const Opcode opcode = Utils::getIndexingInstruction(pWhole->type());
    const TarnString root = pWhole->id().name() + VKIRConstants::suffixElemId_;
    if (opcode == Instruction::LoadArrayElement)
        return InstructionBuilder::createLoadArrayElement(pWhole, pIndex, root, getOrGenerateCurrentBasicBlock());
    return emit(opcode, TypeUtils::getType(access.getType()), {pWhole, pIndex}, makeUniqueIdentifier(root));
}

void FrontEndToIRConverter::walkVectorSwizzle(const TIntermBinaryPtr& pSwizzle) {
    push(readComponents(*pSwizzle, evaluate(pSwizzle->getLeft())));
}

ValuePtr FrontEndToIRConverter::readComponents(const TIntermBinary& swizzle, const ValuePtr& pVector) {
    return emit(Instruction::SwizzleRHS, TypeUtils::getType(swizzle.getType()), {pVector, makeSwizzleMask(swizzle)},
                makeUniqueIdentifier(VKIRConstants::anonSwizzleIdRoot_));
}

// The right operand is evaluated only when the left one leaves the result open. A plain "and" or "or" computes
// both, which is the same unless the right operand writes something or divides integers; then `a && b` becomes
// `a ? b : false` and `a || b` becomes `a ? true : b`.
void FrontEndToIRConverter::walkLogicalAndOr(const TIntermBinaryPtr& pBinary) {
    const TIntermTypedPtr& pRight = pBinary->getRight();
    if (!needsBranches(pRight)) return walkBinaryOperands(pBinary);

    const TType boolType(EbtBool);
    const bool bAnd = pBinary->getOp() == EOpLogicalAnd;
    const TIntermTypedPtr pDecided =
        TIntermConstantUnion::create(makeShared<ConstUnionArray>(1, constUnion(!bAnd)), boolType);
    const TIntermSelectionPtr pSelection = TIntermSelection::create(
        pBinary->getLeft(), bAnd ? pRight : pDecided, bAnd ? pDecided : pRight, boolType);
    pSelection->setSourceLoc(pBinary->sourceLoc());
    walkSelectionSideEffecting(*pSelection);
}

ValuePtr FrontEndToIRConverter::makeSwizzleMask(const TIntermBinary& swizzle) const {
    TarnVector<AtomicValuePtr> offsets;
    for (const int component : swizzleComponents(swizzle)) offsets.push_back(AtomicValue::createInt(component));
    return ConstantVectorValue::create(VectorValue::create(std::move(offsets)), module());
}

void FrontEndToIRConverter::walkConstructVector(const TType& type, unsigned nArguments) {
    const auto pVectorType = asShared<VectorType>(TypeUtils::getType(type));
    TARN_CHECK(pVectorType, "pVectorType");

    const Identifier id = makeUniqueIdentifier(VKIRConstants::anonVectorIdRoot_);
    if (nArguments == 1 && top()->type()->isVector()) return push(emit(Instruction::Assign, pVectorType, pop(1), id));

    ValueVector scalars;
    for (const ValuePtr& pArgument : pop(nArguments)) appendComponents(pArgument, scalars);
    TARN_CHECK(scalars.size() == 1 || scalars.size() >= pVectorType->vectorDim(),
               "(initializerCount == 1) || (initializerCount == pVectorType->vectorDim())");
    // A lone scalar fills the vector, and the last argument may have components to spare.
    scalars.resize(pVectorType->vectorDim(), scalars.front());
    push(emit(Utils::getConstructorInstruction(pVectorType), pVectorType, std::move(scalars), id));
}

void FrontEndToIRConverter::walkConstructMatrix(const TType& type, unsigned nArguments) {
    const auto pMatrixType = asShared<MatrixType>(TypeUtils::getType(type));
    TARN_CHECK(pMatrixType, "pMatrixType");
    const Identifier id = makeUniqueIdentifier(VKIRConstants::anonMatrixIdRoot_);
    if (nArguments == 1 && top()->type()->isMatrix()) return push(emit(Instruction::Assign, pMatrixType, pop(1), id));

    ValueVector parts = pop(nArguments);
    const TypePtr pColumnType = pMatrixType->columnType();
    if (!std::ranges::all_of(parts, [&](const ValuePtr& pPart) { return *pPart->type() == *pColumnType; })) {
        ValueVector scalars;
        for (const ValuePtr& pPart : parts) appendComponents(pPart, scalars);
        if (scalars.size() == 1) scalars = diagonalElements(*pMatrixType, scalars.front(), module());
        parts = makeColumns(*pMatrixType, scalars);
    }
    push(emit(Instruction::MakeFloatMatrix, pMatrixType, std::move(parts), id));
}

void FrontEndToIRConverter::appendComponents(const ValuePtr& pValue, ValueVector& scalars) {
    const auto appendParts = [&](std::size_t nParts, const TypePtr& pPartType) {
        for (int i = 0; i < static_cast<int>(nParts); ++i) {
            const ValuePtr pIndex = ConstantAtomicValue::createIntConstant(i, module());
            appendComponents(emit(Utils::getIndexingInstruction(pValue->type()), pPartType, {pValue, pIndex}), scalars);
        }
    };
    if (const auto* pMatrixType = as<MatrixType>(pValue->type())) {
        appendParts(pMatrixType->columnDim(), pMatrixType->columnType());
    } else if (const auto* pVectorType = as<VectorType>(pValue->type())) {
        appendParts(pVectorType->vectorDim(), pVectorType->elementType());
    } else {
        scalars.push_back(pValue);
    }
}

ValueVector FrontEndToIRConverter::makeColumns(const MatrixType& type, const ValueVector& elements) {
    TARN_CHECK(elements.size() >= componentCount(type),
               "(initializerCount == 1) || (initializerCount == (pMatrixType->columnDim() * pMatrixType->rowDim())) || "
               "(initializerCount == pMatrixType->columnDim())");
    const auto nRows = static_cast<std::ptrdiff_t>(type.rowDim());
    ValueVector columns;
    for (auto first = elements.begin(); columns.size() < type.columnDim(); first += nRows) {
        columns.push_back(emit(Instruction::MakeFloatVector, type.columnType(), ValueVector(first, first + nRows),
                               makeUniqueIdentifier(VKIRConstants::anonVectorColIdRoot_)));
    }
    return columns;
}

}  // namespace Tarn::DazedIdarodar::ir
