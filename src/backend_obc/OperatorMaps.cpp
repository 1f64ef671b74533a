/*
 * Translates syntax tree operators to opcodes through plain switches that hold no state. A binary
 * operator takes two steps: assignmentOperator() gives its assignment form, and inPlaceOpcode()
 * turns that into the opcode, so EOpAdd becomes EOpAddAssign and then Opcode::add. Comparisons
 * have maps of their own, for which swappedComparison() first rewrites the two "greater"
 * operators.
 */
#include "backend_obc/OperatorMaps.h"

#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::obc {

// EOpAtan is the function of one argument here; inPlaceOpcode() maps the same operator to atan2.
// The caller has to choose the map by the number of arguments.
Opcode unaryOpcode(TOperator op) {
    switch (op) {
        case EOpLogicalNot:
        case EOpVectorLogicalNot: return Opcode::logicalNot;
        case EOpSin: return Opcode::sin;
        case EOpCos: return Opcode::cos;
        case EOpTan: return Opcode::tan;
        case EOpAsin: return Opcode::asin;
        case EOpAcos: return Opcode::acos;
        case EOpAtan: return Opcode::atan;
        case EOpExp: return Opcode::exp;
        case EOpLog: return Opcode::log;
        case EOpExp2: return Opcode::exp2;
        case EOpLog2: return Opcode::log2;
        case EOpSqrt: return Opcode::sqrt;
        case EOpInverseSqrt: return Opcode::reciprocalSqrt;
        case EOpAbs: return Opcode::abs;
        case EOpSign: return Opcode::sign;
        case EOpFloor: return Opcode::floor;
        case EOpCeil: return Opcode::ceil;
        case EOpFract: return Opcode::fract;
        default: TARN_FAIL("false");
    }
}

// Products with a scalar share `mul` with the componentwise product, whereas products with a
// matrix have opcodes of their own. Operators without an assignment form, such as EOpMod and
// EOpPow, are accepted as they are, matching what assignmentOperator() returns for them.
Opcode inPlaceOpcode(TOperator op) {
    switch (op) {
        case EOpAddAssign: return Opcode::add;
        case EOpSubAssign: return Opcode::sub;
        case EOpMulAssign:
        case EOpVectorTimesScalarAssign:
        case EOpMatrixTimesScalarAssign: return Opcode::mul;
        case EOpDivAssign: return Opcode::idiv;
        case EOpMod: return Opcode::mod;
        case EOpAtan: return Opcode::atan2;
        case EOpPow: return Opcode::pow;
        case EOpLogicalAnd: return Opcode::logicalAnd;
        case EOpLogicalOr: return Opcode::logicalOr;
        case EOpLogicalXor: return Opcode::logicalXor;
        case EOpVectorTimesMatrixAssign: return Opcode::vectorTimesMatrix;
        case EOpMatrixTimesMatrixAssign: return Opcode::matrixTimesMatrix;
        default: TARN_FAIL("false");
    }
}

// The "greater" operators fail here, so they must go through swappedComparison() first.
Opcode scalarComparisonOpcode(TOperator op) {
    switch (op) {
        case EOpEqual: return Opcode::eq;
        case EOpNotEqual: return Opcode::neq;
        case EOpLessThan: return Opcode::lt;
        case EOpLessThanEqual: return Opcode::lteq;
        default: TARN_FAIL("false");
    }
}

// Equality of whole vectors has its own operators and opcodes, while the two orderings use the
// same opcodes as for scalars.
Opcode vectorComparisonOpcode(TOperator op) {
    switch (op) {
        case EOpVectorEqual: return Opcode::vectorEqual;
        case EOpVectorNotEqual: return Opcode::vectorNotEqual;
        case EOpLessThan: return Opcode::lt;
        case EOpLessThanEqual: return Opcode::lteq;
        default: TARN_FAIL("false");
    }
}

// a > b becomes b < a, so the caller must exchange the operands as well. Any operator but these
// two fails, EOpLessThan included, so this cannot be called on every comparison.
TOperator swappedComparison(TOperator op) {
    switch (op) {
        case EOpGreaterThan: return EOpLessThan;
        case EOpGreaterThanEqual: return EOpLessThanEqual;
        default: TARN_FAIL("false");
    }
}

TOperator assignmentOperator(TOperator op) {
    switch (op) {
        case EOpAdd: return EOpAddAssign;
        case EOpSub: return EOpSubAssign;
        case EOpMul: return EOpMulAssign;
        case EOpDiv: return EOpDivAssign;
        case EOpVectorTimesScalar: return EOpVectorTimesScalarAssign;
        case EOpVectorTimesMatrix: return EOpVectorTimesMatrixAssign;
        case EOpMatrixTimesScalar: return EOpMatrixTimesScalarAssign;
        case EOpMatrixTimesMatrix: return EOpMatrixTimesMatrixAssign;
        case EOpMod:
        case EOpLogicalOr:
        case EOpLogicalXor:
        case EOpLogicalAnd:
        case EOpAtan:
        case EOpPow: return op;
        default: TARN_FAIL("false");
    }
}

// The opcode is `mul` with or without this step, since inPlaceOpcode() sends EOpMulAssign and both
// scalar forms to it.
TOperator scalarProductOperator(TOperator op) {
    return op == EOpVectorTimesScalar || op == EOpMatrixTimesScalar ? EOpMul : op;
}

}  // namespace Tarn::DazedIdarodar::obc
