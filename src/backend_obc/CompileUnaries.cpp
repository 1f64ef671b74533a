// Unary operators, conversions and the built-in functions of one argument.

#include <numbers>

#include "backend_obc/NodeCompilers.h"
#include "backend_obc/OperatorMaps.h"

namespace Tarn::DazedIdarodar::obc {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;

// Negation subtracts from a zero of the minus sign: -0 - x is exactly -x for every float x, where 0 - x would give +0
// for x = +0. The integer file reads the same constant as 0.
constexpr double kNegationBase = -0.0;

OBCValue compileIncrementDecrement(OBCCompilerState& state, const OBCValue& variable, TOperator op) {
    const bool bIncrements = op == EOpPreIncrement || op == EOpPostIncrement;
    const bool bGivesOldValue = op == EOpPostIncrement || op == EOpPostDecrement;
    const OBCValue step = filledTemporary(state, variable, bIncrements ? 1 : -1);
    OBCValue result = bGivesOldValue ? copyToTemporary(state, variable) : variable;
    state.emit(Opcode::add, variable, step);
    return result;
}

OBCValue compileUnaryOperator(OBCCompilerState& state, const OBCValue& operand, TOperator op) {
    const auto apply = [&](Opcode opcode, OBCValue out) {
        state.emit(opcode, out, operand);
        return out;
    };
    const auto convert = [&](Opcode opcode, RegisterType type) {
        OBCValue out = state.reserveVectorOfType(type, operand.nComponents());
        // The one matrix that converts is a 2x2 to four components, which are its register in element order.
        state.emit(opcode, out, operand.isMatrix() ? registersOf(operand).front() : operand);
        return out;
    };
    const auto reduce = [&](Opcode opcode, RegisterType type) {
        return apply(opcode, state.reserveVectorOfType(type, 1));
    };

    switch (op) {
        case EOpNegative: return apply(Opcode::sub, filledTemporary(state, operand, kNegationBase));
        case EOpRadians: return apply(Opcode::mul, filledTemporary(state, operand, kRadiansPerDegree));
        case EOpDegrees: return apply(Opcode::mul, filledTemporary(state, operand, 1 / kRadiansPerDegree));
        case EOpConvIntToBool: return convert(Opcode::intToBool, REGISTER_INT);
        case EOpConvFloatToBool: return convert(Opcode::floatToBool, REGISTER_INT);
        case EOpConvBoolToFloat: return convert(Opcode::boolToFloat, REGISTER_FLOAT);
        case EOpConvIntToFloat: return convert(Opcode::intToFloat, REGISTER_FLOAT);
        case EOpConvFloatToInt: return convert(Opcode::floatToInt, REGISTER_INT);
        case EOpConvBoolToInt: return convert(Opcode::boolToInt, REGISTER_INT);
        case EOpAny: return reduce(Opcode::any, REGISTER_INT);
        case EOpAll: return reduce(Opcode::all, REGISTER_INT);
        case EOpLength: return reduce(Opcode::length, REGISTER_FLOAT);
        case EOpNormalize: return apply(Opcode::normalize, state.reserveLike(operand));
        default: return apply(unaryOpcode(op), state.reserveLike(operand));
    }
}

/// A player's pixels are squares of size 1, whatever the image.
OBCValue compilePixelGeometry(OBCCompilerState& state, TOperator op) {
    OBCValue out = state.reserveVectorOfType(REGISTER_FLOAT, op == EOpPixelExtent ? 2 : 1);
    for (int i = 0; i < out.nComponents(); ++i) emitLoadFloatConstant(state.program(), out[i], 1);
    return out;
}

}  // namespace

OBCValue compileUnary(OBCCompilerState& state, const TIntermUnary& node) {
    const TOperator op = node.getOp();
    if (op == EOpPixelExtent || op == EOpPixelAspectRatio) return compilePixelGeometry(state, op);

    const OBCValue operand = compileExpression(state, *node.getOperand());
    return node.isIncrementOrDecrement() ? compileIncrementDecrement(state, operand, op)
                                         : compileUnaryOperator(state, operand, op);
}

}  // namespace Tarn::DazedIdarodar::obc
