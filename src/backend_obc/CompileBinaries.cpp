// Binary operators and the conditional expression. "a + b" is "t = a; t += b".

#include <algorithm>

#include "backend_obc/NodeCompilers.h"
#include "backend_obc/OperatorMaps.h"
#include "backend_utils/IntermediateUtils.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::obc {
namespace {

void compileOpAssign(OBCCompilerState& state, const OBCValue& dest, const OBCValue& src, TOperator op);

bool isElementOf(const OBCValue& scalar, const OBCValue& matrix) {
    return std::ranges::count(matrix.components(), scalar.components().front()) != 0;
}

void opAssignMatrixScalar(OBCCompilerState& state, const OBCValue& matrix, const OBCValue& scalar, TOperator op) {
    const TarnVector<OBCValue> parts = registersOf(matrix);
    // In "m *= m[0][0]" the first column's instruction would change the scalar for the others.
    const bool bOverwritten = parts.size() > 1 && isElementOf(scalar, matrix);
    const OBCValue operand = bOverwritten ? copyToTemporary(state, scalar) : scalar;
    for (const OBCValue& part : parts) compileOpAssign(state, part, operand, op);
}

/// There is no instruction that divides floats.
OBCValue reciprocalOf(OBCCompilerState& state, const OBCValue& divisor, const OBCValue& shape) {
    OBCValue reciprocal = state.reserveLike(shape);
    state.emit(Opcode::reciprocal, reciprocal, matchOperand(state, divisor, shape));
    return reciprocal;
}

void compileOpAssign(OBCCompilerState& state, const OBCValue& dest, const OBCValue& src, TOperator op) {
    if (dest.isMatrix() && src.nComponents() == 1) {
        opAssignMatrixScalar(state, dest, src, op);
    } else if (op == EOpDivAssign && dest.type() == REGISTER_FLOAT) {
        emitThroughSwizzle(state, Opcode::mul, dest, reciprocalOf(state, src, dest));
    } else if (op == EOpVectorTimesMatrixAssign && !dest.isInRegisterOrder()) {
        // The product mixes the components, so that no permutation of the source makes up for the destination's.
        assignValue(state, dest, applyToCopy(state, Opcode::vectorTimesMatrix, dest, src));
    } else {
        emitThroughSwizzle(state, inPlaceOpcode(op), dest, matchOperand(state, src, widerValue(dest, src)));
    }
}

OBCValue compileArithmetic(OBCCompilerState& state, const OBCValue& left, const OBCValue& right, TOperator op) {
    const TOperator assignment = assignmentOperator(op);
    OBCValue out = copyToTemporary(state, left, widerValue(left, right));
    compileOpAssign(state, out, matchOperand(state, right, out), assignment);
    return out;
}

OBCValue compileDivide(OBCCompilerState& state, const OBCValue& left, const OBCValue& right) {
    if (left.type() == REGISTER_INT) return compileArithmetic(state, left, right, EOpDiv);
    OBCValue out = reciprocalOf(state, right, widerValue(left, right));
    state.emit(Opcode::mul, out, matchOperand(state, left, out));
    return out;
}

/// The right operand of "a && b" runs only where a is true, and that of "a || b" only where a is false.
OBCValue compileShortCircuit(OBCCompilerState& state, const TIntermBinary& node) {
    const bool bAnd = node.getOp() == EOpLogicalAnd;
    const OBCValue first = keptFrom(state, compileExpression(state, *node.getLeft()), *node.getRight());
    OBCValue out = state.reserveLike(first);
    const auto decide = [&](bool bByRight) {
        if (bByRight) {
            assignValue(state, out, compileExpression(state, *node.getRight()));
        } else {
            emitLoadIntConstant(state.program(), out, !bAnd);
        }
    };
    emitIf(state.program(), first);
    decide(bAnd);
    emitElse(state.program());
    decide(!bAnd);
    emitEndif(state.program());
    return out;
}

}  // namespace

OBCValue compileBinary(OBCCompilerState& state, const TIntermBinary& node) {
    switch (node.getOp()) {
        case EOpIndexDirect:
        case EOpIndexIndirect: return compileIndex(state, node);
        case EOpVectorSwizzle: return compileSwizzle(state, node);
        case EOpAssign: return compileAssign(state, node);
        case EOpLogicalAnd:
        case EOpLogicalOr:
            if (isSideEffecting(node.getRight())) return compileShortCircuit(state, node);
            break;
        default: break;
    }
    if (node.isAssignment()) {
        // The destination is read after the operand, whatever the operand does to it.
        const OBCValue dest = compileExpression(state, *node.getLeft());
        compileOpAssign(state, dest, compileExpression(state, *node.getRight()), node.getOp());
        return dest;
    }
    const OBCValue left = keptFrom(state, compileExpression(state, *node.getLeft()), *node.getRight());
    const OBCValue right = compileExpression(state, *node.getRight());
    return compileBinaryOperator(state, left, right, node.getOp());
}

OBCValue compileBinaryOperator(OBCCompilerState& state, const OBCValue& left, const OBCValue& right, TOperator op) {
    if (op >= EOpEqual && op <= EOpGreaterThanEqual)
        return compileComparison(state, left, right, op, scalarComparisonOpcode, 1);

    switch (op) {
        case EOpDiv: return compileDivide(state, left, right);
        case EOpVectorTimesMatrix: return applyToCopy(state, Opcode::vectorTimesMatrix, left, right);
        case EOpMatrixTimesVector: return applyToCopy(state, Opcode::matrixTimesVector, right, left);
        case EOpMin: return applyToCopy(state, Opcode::min, left, right);
        case EOpMax: return applyToCopy(state, Opcode::max, left, right);
        case EOpStep: return applyToCopy(state, Opcode::step, left, right);
        default: return compileArithmetic(state, left, right, op);
    }
}

OBCValue compileComparison(OBCCompilerState& state, const OBCValue& left, const OBCValue& right, TOperator op,
                           Opcode (*opcodeOf)(TOperator), int nResults) {
    if (op == EOpGreaterThan || op == EOpGreaterThanEqual)
        return compileComparison(state, right, left, swappedComparison(op), opcodeOf, nResults);

    // The left operand is encoded as a destination, which has no swizzle.
    const OBCValue first = left.isInRegisterOrder() ? left : copyToTemporary(state, left);
    state.emit(opcodeOf(op), first, right);
    return copyToTemporary(state, state.comparisonComponents(nResults));
}

OBCValue applyToCopy(OBCCompilerState& state, Opcode opcode, const OBCValue& first, const OBCValue& second) {
    OBCValue out = copyToTemporary(state, first);
    state.emit(opcode, out, second);
    return out;
}

OBCValue compileSelection(OBCCompilerState& state, const TIntermSelection& node) {
    TARN_CHECK(node.getBasicType() != EbtVoid, "pNode->getType().getBasicType() != EbtVoid");
    const OBCValue condition = compileExpression(state, *node.getCondition());
    const OBCValue ifTrue = compileExpression(state, *node.getTrueBlock());
    const OBCValue ifFalse = compileExpression(state, *node.getFalseBlock());
    OBCValue out = state.reserveLike(ifTrue);
    emitSelection(state.program(), out, condition, ifTrue, ifFalse);
    return out;
}

}  // namespace Tarn::DazedIdarodar::obc
