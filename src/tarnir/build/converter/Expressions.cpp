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

/// The elements, column by column, of a matrix with `pValue` on its diagonal.
ValueVector diagonalElements(const MatrixType& type, const ValuePtr& pValue, const ModulePtr& pModule) {
    ValueVector elements(type.columnDim() * type.rowDim(), ConstantAtomicValue::createFloatConstant(0.0f, pModule));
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

ValuePtr FrontEndToIRConverter::makeSwizzleMask(const TIntermBinary& swizzle) const {
    TarnVector<AtomicValuePtr> offsets;
    for (const int component : swizzleComponents(swizzle)) offsets.push_back(AtomicValue::createInt(component));
    return ConstantVectorValue::create(VectorValue::create(std::move(offsets)), module());
}

void FrontEndToIRConverter::walkConstructVector(const TType& type, unsigned nArguments) {
    const auto pVectorType = asShared<VectorType>(TypeUtils::getType(type));
    TARN_CHECK(pVectorType, "pVectorType");
    TARN_CHECK(nArguments == 1 || nArguments == pVectorType->vectorDim(),
               "(initializerCount == 1) || (initializerCount == pVectorType->vectorDim())");

    const bool bCopy = nArguments == 1 && top()->type()->isVector();
    ValueVector parts = pop(nArguments);
    if (!bCopy) parts.resize(pVectorType->vectorDim(), parts.front());
    push(emit(bCopy ? Instruction::Assign : Utils::getConstructorInstruction(pVectorType), pVectorType,
              std::move(parts), makeUniqueIdentifier(VKIRConstants::anonVectorIdRoot_)));
}

void FrontEndToIRConverter::walkConstructMatrix(const TType& type, unsigned nArguments) {
    const auto pMatrixType = asShared<MatrixType>(TypeUtils::getType(type));
    TARN_CHECK(pMatrixType, "pMatrixType");
    const std::size_t nColumns = pMatrixType->columnDim();
    TARN_CHECK(nArguments == 1 || nArguments == nColumns * pMatrixType->rowDim() || nArguments == nColumns,
               "(initializerCount == 1) || (initializerCount == (pMatrixType->columnDim() * pMatrixType->rowDim())) || "
               "(initializerCount == pMatrixType->columnDim())");

    const bool bCopy = nArguments == 1 && top()->type()->isMatrix();
    ValueVector parts = pop(nArguments);
    if (!bCopy && nArguments == 1) parts = diagonalElements(*pMatrixType, parts.front(), module());
    if (parts.size() > nColumns) parts = makeColumns(*pMatrixType, parts);
    push(emit(bCopy ? Instruction::Assign : Instruction::MakeFloatMatrix, pMatrixType, std::move(parts),
              makeUniqueIdentifier(VKIRConstants::anonMatrixIdRoot_)));
}

ValueVector FrontEndToIRConverter::makeColumns(const MatrixType& type, const ValueVector& elements) {
    const auto nRows = static_cast<std::ptrdiff_t>(type.rowDim());
    ValueVector columns;
    for (auto first = elements.begin(); first != elements.end(); first += nRows) {
        columns.push_back(emit(Instruction::MakeFloatVector, type.columnType(), ValueVector(first, first + nRows),
                               makeUniqueIdentifier(VKIRConstants::anonVectorColIdRoot_)));
    }
    return columns;
}

}  // namespace Tarn::DazedIdarodar::ir
