#include "tarnir/build/Utils.h"

#include <algorithm>

#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir::Utils {

Instruction::Opcode translateOperation(TOperator op) {
    using enum Instruction::Opcode;
    // clang-format off
    switch (op) {
        case EOpNegative: return Negate;
        case EOpLogicalNot: case EOpVectorLogicalNot: return Not;
        case EOpPostIncrement: case EOpPreIncrement: return Increment;
        case EOpPostDecrement: case EOpPreDecrement: return Decrement;

        case EOpConvIntToBool: return IntToBool;
        case EOpConvFloatToBool: return FloatToBool;
        case EOpConvBoolToFloat: return BoolToFloat;
        case EOpConvIntToFloat: return IntToFloat;
        case EOpConvFloatToInt: return FloatToInt;
        case EOpConvBoolToInt: return BoolToInt;
        case EOpConvFloatVToRegion: return MakeRegion;

        case EOpAdd: return Add;
        case EOpSub: return Subtract;
        case EOpMul: case EOpVectorTimesScalar: case EOpVectorTimesMatrix:
        case EOpMatrixTimesVector: case EOpMatrixTimesScalar: return Multiply;
        case EOpMatrixTimesMatrix: return MatrixMul;
        case EOpDiv: return Divide;

        case EOpEqual: case EOpVectorEqual: return Equals;
        case EOpNotEqual: case EOpVectorNotEqual: return NotEquals;
        case EOpLessThan: return LessThan;
        case EOpGreaterThan: return GreaterThan;
        case EOpLessThanEqual: return LessThanOrEqual;
        case EOpGreaterThanEqual: return GreaterThanOrEqual;
        case EOpLogicalOr: return Or;
        case EOpLogicalXor: return Xor;
        case EOpLogicalAnd: return And;
        case EOpAny: return Any;
        case EOpAll: return All;

        case EOpRadians: return DegreesToRadians;
        case EOpDegrees: return RadiansToDegrees;
        case EOpSin: return Sine;
        case EOpCos: return Cosine;
        case EOpTan: return Tangent;
        case EOpAsin: return ArcSine;
        case EOpAcos: return ArcCosine;
        case EOpAtan: return ArcTangent;
        case EOpPow: return Power;
        case EOpExp: return Exp;
        case EOpLog: return Log;
        case EOpExp2: return Exp2;
        case EOpLog2: return Log2;
        case EOpSqrt: return SquareRoot;
        case EOpInverseSqrt: return InverseSquareRoot;
        case EOpAbs: return Abs;
        case EOpSign: return Sign;
        case EOpFloor: return Floor;
        case EOpCeil: return Ceil;
        case EOpFract: return Fract;
        case EOpMod: return Modulo;
        case EOpMin: return Min;
        case EOpMax: return Max;
        case EOpClamp: return Clamp;
        case EOpMix: return Mix;
        case EOpStep: return Step;
        case EOpSmoothStep: return SmoothStep;
        case EOpLength: return Length;
        case EOpDistance: return Distance;
        case EOpDot: return Dot;
        case EOpCross: return Cross;
        case EOpNormalize: return Normalize;

        case EOpNowhere: return Nowhere;
        case EOpEverywhere: return Everywhere;
        case EOpTransform: return Transform;
        case EOpUnion: return Union;
        case EOpIntersect: return Intersection;
        case EOpInset: return Inset;
        case EOpOutset: return Outset;
        case EOpBounds: return Bounds;
        case EOpIsEmpty: return IsEmpty;

        case EOpReturn: return Return;
        case EOpBreak: return Break;
        case EOpContinue: return Continue;

        case EOpConstructFloat2: case EOpConstructFloat3: case EOpConstructFloat4: return MakeFloatVector;
        case EOpConstructBool2: case EOpConstructBool3: case EOpConstructBool4: return MakeBoolVector;
        case EOpConstructInt2: case EOpConstructInt3: case EOpConstructInt4: return MakeIntVector;
        case EOpConstructFloat2x2: case EOpConstructFloat3x3: case EOpConstructFloat4x4: return MakeFloatMatrix;

        default: TARN_FAIL("Operation cannot be translated");
    }
    // clang-format on
}

Instruction::Opcode getIndexingInstruction(const TypePtr& pType) {
    if (pType->isVector()) return Instruction::ExtractVectorElement;
    if (pType->isMatrix()) return Instruction::ExtractMatrixColumn;
    TARN_CHECK(pType->isArray(), "Cannot index type type specified");
    return Instruction::LoadArrayElement;
}

Instruction::Opcode getConstructorInstruction(const TypePtr& pType) {
    if (const auto* pVector = as<VectorType>(pType)) {
        switch (pVector->elementType()->primitiveType()) {
            case PrimitiveType::Bool: return Instruction::MakeBoolVector;
            case PrimitiveType::Float: return Instruction::MakeFloatVector;
            case PrimitiveType::Int: return Instruction::MakeIntVector;
        }
    }
    if (pType->isMatrix()) return Instruction::MakeFloatMatrix;
    TARN_CHECK(pType->isRegion(), "Cannot construct an item of the specified type using a constructor instruction");
    return Instruction::MakeRegion;
}

SharedPtr<ConstantAtomicValue> generateConstantScalar(const constUnion& value, const ModulePtr& pModule) {
    switch (value.getType()) {
        case EbtFloat: return ConstantAtomicValue::createFloatConstant(value.getFloat(), pModule);
        case EbtInt: return ConstantAtomicValue::createIntConstant(value.getInt(), pModule);
        case EbtBool: return ConstantAtomicValue::createBoolConstant(value.getBool(), pModule);
        default: TARN_FAIL("false");
    }
}

SharedPtr<ConstantVectorValue> generateConstantVector(const ScalarConstants& initializers,
                                                      const SharedPtr<VectorType>& pVectorType,
                                                      const ModulePtr& pModule) {
    TARN_CHECK(pVectorType->vectorDim() == initializers.size(), "pVectorType->vectorDim() == initializers.size()");
    TarnVector<AtomicValuePtr> elements;
    for (const auto& pInitializer : initializers) {
        TARN_CHECK(*pInitializer->type() == *pVectorType->elementType(),
                   "*(initializers[i]->type()) == *(pVectorType->elementType())");
        elements.push_back(pInitializer->value());
    }
    return ConstantVectorValue::create(VectorValue::create(std::move(elements)), pModule);
}

SharedPtr<ConstantMatrixValue> generateConstantMatrix(const ScalarConstants& initializers,
                                                      const SharedPtr<MatrixType>& pMatrixType,
                                                      const ModulePtr& pModule) {
    TARN_CHECK(initializers.size() == pMatrixType->rowDim() * pMatrixType->columnDim(),
               "initializers.size() == (pMatrixType->rowDim() * pMatrixType->columnDim())");
    MatrixValue::Columns columns(pMatrixType->columnDim());
    for (std::size_t i = 0; i < initializers.size(); ++i)
        columns[i / pMatrixType->rowDim()].push_back(initializers[i]->value()->getFloat());
    return ConstantMatrixValue::create(MatrixValue::create(std::move(columns)), pModule);
}

std::size_t numInputImages(const ModulePtr& pModule) {
    return std::ranges::count_if(pModule->globals(), &VariableValue::isInputImage);
}

ValuePtr createClone(const ValuePtr& pVal, const FunctionPtr& pTargetFunction, const ModulePtr& pTargetModule) {
    TARN_CHECK(pTargetModule && pTargetModule != pVal->parentModule(),
               "pTargetModule && (pTargetModule != pVal->parentModule())");
    const auto* pVariable = as<VariableValue>(pVal);
    TARN_CHECK(pVariable, "false");
    return pVariable->cloneInto(pTargetFunction, pTargetModule);
}

}  // namespace Tarn::DazedIdarodar::ir::Utils
