// The typing rules of the operator nodes.

#include "parser/tree/Nodes.h"

namespace Tarn::DazedIdarodar {

namespace {

// Relies on the ordering comparisons standing together in the enum: an operator inserted between
// them would count as a comparison too.
bool isComparison(TOperator op) {
    return op == EOpEqual || op == EOpNotEqual || (op >= EOpLessThan && op <= EOpGreaterThanEqual);
}

// Keeps the basic type and shape but not the qualifier: the result of an operator on a constant,
// say, is an ordinary temporary.
TType temporaryLike(const TType& type) {
    return TType(type.getBasicType(), EvqTemporary, type.getNominalSize(), type.isMatrix());
}

// The values index the product tables below, so their order must match that of the rows and
// columns.
enum Shape { scalar, vector, matrix };

Shape shapeOf(const TType& type) {
    return type.isMatrix() ? matrix : type.isVector() ? vector : scalar;
}

/// What `*` and `*=` mean, by the shapes of the left and the right operand. `EOpNull` where they mean nothing.
constexpr TOperator kProducts[3][3] = {
    {EOpMul, EOpVectorTimesScalar, EOpMatrixTimesScalar},
    {EOpVectorTimesScalar, EOpMul, EOpVectorTimesMatrix},
    {EOpMatrixTimesScalar, EOpMatrixTimesVector, EOpMatrixTimesMatrix},
};
// The result must fit back into the left operand. A scalar times a vector, or a matrix times a
// vector, is a vector, so those entries are null.
constexpr TOperator kProductAssignments[3][3] = {
    {EOpMulAssign, EOpNull, EOpNull},
    {EOpVectorTimesScalarAssign, EOpMulAssign, EOpVectorTimesMatrixAssign},
    {EOpMatrixTimesScalarAssign, EOpNull, EOpMatrixTimesMatrixAssign},
};

/// Whether `op` can go over the components of two operands, of which a scalar stands for all.
bool fitsComponentWise(TOperator op, const TType& left, const TType& right) {
    const bool bScalars = shapeOf(left) == scalar && shapeOf(right) == scalar;
    const bool bSameShape = left.sameElementType(right);
    switch (op) {
        case EOpLogicalAnd:
        // Checking the left type is enough, as `promote` has already refused operands of different
        // basic types.
        case EOpLogicalOr: return bScalars && left.getBasicType() == EbtBool;
        case EOpMod: return left.getBasicType() == EbtInt;
        // Plain assignment does not spread a scalar over a vector, unlike the compound assignments
        // below.
        case EOpAssign: return bSameShape;
        case EOpAddAssign:
        case EOpSubAssign:
        // Only the right operand may be the scalar, since the left one receives the result and
        // keeps its shape.
        case EOpDivAssign: return bSameShape || shapeOf(right) == scalar;
        default:
            if (op != EOpAdd && op != EOpSub && op != EOpDiv && !isComparison(op)) return bScalars;
            return bSameShape || shapeOf(left) == scalar || shapeOf(right) == scalar;
    }
}

}  // namespace

bool TIntermUnary::promote() {
    const TType& operand = pOperand_->getType();
    const TBasicType basicType = operand.getBasicType();
    bool bAccepted;
    switch (getOp()) {
        // The caller knows the result type of these from their prototypes.
        case EOpVectorLogicalNot:
        case EOpAny:
        case EOpAll:
        case EOpBounds:
        // Accepts without touching the type that is already set.
        case EOpIsEmpty: return true;

        case EOpNegative:
        case EOpPositive: bAccepted = basicType != EbtBool; break;
        case EOpLogicalNot: bAccepted = basicType == EbtBool; break;
        case EOpDOD: bAccepted = operand.isSampler() || basicType == EbtImageRef; break;
        case EOpPixelExtent:
        case EOpPixelAspectRatio: bAccepted = basicType == EbtFloat || basicType == EbtImageRef; break;
        // What remains besides increments and decrements takes floats only.
        default: bAccepted = isIncrementOrDecrement() ? basicType != EbtBool : basicType == EbtFloat;
    }
    if (bAccepted) setType(operand);
    return bAccepted;
}

bool TIntermBinary::promote() {
    const TType& left = pLeft_->getType();
    const TType& right = pRight_->getType();
    const TOperator op = getOp();

    // Arrays can only be compared or assigned as a whole, and only when their types are equal.
    if (left.isArray() || right.isArray()) {
        if (left != right || (op != EOpEqual && op != EOpNotEqual && op != EOpAssign)) return false;
        setType(op == EOpAssign ? left : TType(EbtBool));
        getTypePointer()->changeQualifier(EvqTemporary);
        return true;
    }

    const Shape leftShape = shapeOf(left);
    const Shape rightShape = shapeOf(right);
    // Nothing is converted implicitly: an int plus a float is refused.
    if (left.getBasicType() != right.getBasicType()) return false;
    // The product tables know shapes but not sizes, so a vector of 2 times a vector of 3 has to be
    // refused here.
    if (leftShape != scalar && rightShape != scalar && left.getNominalSize() != right.getNominalSize()) return false;

    if (op == EOpMul || op == EOpMulAssign) {
        const TOperator product = (op == EOpMul ? kProducts : kProductAssignments)[leftShape][rightShape];
        if (product == EOpNull) return false;
        // From here `getOp()` is the refined operator while `op` is still the original. No later
        // step can fail, so a refused node is left unchanged.
        setOperator(product);
    } else if (!fitsComponentWise(op, left, right)) {
        return false;
    }

    // The result normally has the left operand's shape. The exceptions are a scalar on the left,
    // as in 2 * (1, 2, 3), and a matrix times a vector, which gives a vector.
    const bool bShapedLikeRight = leftShape == scalar || getOp() == EOpMatrixTimesVector;
    // Comparing vectors gives a single bool, in line with how constants are folded.
    setType(isComparison(op) ? TType(EbtBool) : temporaryLike(bShapedLikeRight ? right : left));
    return true;
}

}  // namespace Tarn::DazedIdarodar
