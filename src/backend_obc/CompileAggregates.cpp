// The built-in functions that do not take exactly one argument, and constructors.

#include <algorithm>
#include <array>
#include <numeric>

#include "backend_obc/NodeCompilers.h"
#include "backend_obc/OperatorMaps.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::obc {
namespace {

template <std::size_t Count>
const TIntermSequence& argumentsOf(const TIntermAggregate& call) {
    static_assert(Count == 2 || Count == 3);
    TARN_CHECK(call.getSequence().size() == Count, Count == 2 ? "sequence.size() == 2" : "sequence.size() == 3");
    return call.getSequence();
}

template <std::size_t Count>
std::array<OBCValue, Count> compileArguments(OBCCompilerState& state, const TIntermAggregate& call) {
    const TIntermSequence& arguments = argumentsOf<Count>(call);
    std::array<OBCValue, Count> values;
    for (std::size_t i = 0; i < Count; ++i) {
        for (std::size_t earlier = 0; earlier < i; ++earlier)
            values[earlier] = keptFrom(state, values[earlier], *arguments[i]);
        values[i] = compileExpression(state, *arguments[i]);
    }
    return values;
}

// ---- Functions ----

/// A scalar meets a vector one component at a time.
OBCValue compileComponentwise(OBCCompilerState& state, const OBCValue& a, const OBCValue& b, TOperator op) {
    op = scalarProductOperator(op);
    if (allButRegisterTypeEqual(a, b)) return compileBinaryOperator(state, a, b, op);

    OBCValue out = state.reserveVectorOfType(a.type(), std::max(a.nComponents(), b.nComponents()));
    for (int i = 0; i < out.nComponents(); ++i) {
        const auto element = [i](const OBCValue& value) {
            return i < value.nComponents() ? value.getScalar(i) : value;
        };
        assignValue(state, out[i], compileBinaryOperator(state, element(a), element(b), op));
    }
    return out;
}

OBCValue compileTwoOperandFunction(OBCCompilerState& state, const TIntermAggregate& call) {
    const auto [a, b] = compileArguments<2>(state, call);
    return compileComponentwise(state, a, b, call.getOp());
}

OBCValue compileComparisonFunction(OBCCompilerState& state, const TIntermAggregate& call) {
    const auto [a, b] = compileArguments<2>(state, call);
    return compileComparison(state, a, b, call.getOp(), vectorComparisonOpcode, a.nComponents());
}

OBCValue compileDotDistanceCross(OBCCompilerState& state, const TIntermAggregate& call, Opcode opcode) {
    const auto [a, b] = compileArguments<2>(state, call);
    const OBCValue out = applyToCopy(state, opcode, a, b);
    return opcode == Opcode::cross ? out : out[0];
}

OBCValue compileClamp(OBCCompilerState& state, const TIntermAggregate& call) {
    const TIntermSequence& arguments = argumentsOf<3>(call);
    const OBCValue x = compileExpression(state, *arguments[0]);
    const OBCValue copyOfX = copyToTemporary(state, x);
    const OBCValue low = keptFrom(state, compileExpression(state, *arguments[1]), *arguments[2]);
    const OBCValue high = compileExpression(state, *arguments[2]);
    const OBCValue raised = compileComponentwise(state, copyOfX, low, EOpMax);
    return compileComponentwise(state, raised, high, EOpMin);
}

/// x (1 - a) + y a
OBCValue compileMix(OBCCompilerState& state, const TIntermAggregate& call) {
    auto [x, y, a] = compileArguments<3>(state, call);
    if (a.nComponents() != x.nComponents()) {
        const OBCValue wide = state.reserveLike(x);
        for (int i = 0; i < x.nComponents(); ++i) state.emit(Opcode::copy, wide[i], a);
        a = wide;
    }
    const OBCValue rest = filledTemporary(state, a, 1);
    state.emit(Opcode::sub, rest, a);
    OBCValue out = applyToCopy(state, Opcode::mul, x, rest);
    state.emit(Opcode::add, out, applyToCopy(state, Opcode::mul, y, a));
    return out;
}

/// t t (3 - 2 t), where t is (x - edge0) / (edge1 - edge0) clamped to [0, 1]
OBCValue compileSmoothStep(OBCCompilerState& state, const TIntermAggregate& call) {
    auto [edge0, edge1, x] = compileArguments<3>(state, call);
    if (edge0.nComponents() != x.nComponents()) {
        const OBCValue wide0 = state.reserveLike(x);
        const OBCValue wide1 = state.reserveLike(x);
        for (int i = 0; i < x.nComponents(); ++i) {
            state.emit(Opcode::copy, wide0[i], edge0);
            state.emit(Opcode::copy, wide1[i], edge1);
        }
        edge0 = wide0;
        edge1 = wide1;
    }
    const OBCValue zero = filledTemporary(state, x, 0);
    const OBCValue one = filledTemporary(state, x, 1);
    const OBCValue t = applyToCopy(state, Opcode::sub, x, edge0);
    OBCValue out = applyToCopy(state, Opcode::sub, edge1, edge0);
    const OBCValue factor = state.reserveLike(out);
    state.emit(Opcode::reciprocal, factor, out);
    state.emit(Opcode::mul, t, factor);
    state.emit(Opcode::max, t, zero);
    state.emit(Opcode::min, t, one);

    emitLoadFloatConstant(state.program(), out, 2);
    state.emit(Opcode::mul, out, t);
    emitLoadFloatConstant(state.program(), factor, 3);
    state.emit(Opcode::sub, factor, out);
    state.emit(Opcode::copy, out, t);
    state.emit(Opcode::mul, out, t);
    state.emit(Opcode::mul, out, factor);
    return out;
}

OBCValue compileSample(OBCCompilerState& state, const TIntermAggregate& call, Opcode opcode) {
    const TIntermSequence& arguments = argumentsOf<2>(call);
    const auto* pImage = arguments[0]->as<TIntermSymbol>();
    TARN_CHECK(pImage, "pImageSymbol");
    const OBCValue coordinate = compileExpression(state, *arguments[1]);
    OBCValue out = state.reserveForType(call.getType());
    emitSample(state.program(), opcode, out, coordinate, state.textureIndexOf(pImage->getId()));
    return out;
}

// ---- Constructors ----

/// The order in which a constructor fills a value's components: a vector whole, a matrix column by column.
TarnVector<OBCValue> columnsOf(const OBCValue& value) {
    if (!value.isMatrix()) return {value};
    TarnVector<OBCValue> columns;
    for (int i = 0; i < value.matrixSize(); ++i) columns.push_back(value[i]);
    return columns;
}

/// A scalar fills a vector, or the diagonal of a matrix that is 0 elsewhere.
void spreadScalar(OBCCompilerState& state, const OBCValue& out, const OBCValue& scalar) {
    if (!out.isMatrix()) return assignValue(state, out, scalar);
    for (const OBCValue& part : registersOf(out)) emitLoadFloatConstant(state.program(), part, 0);
    for (int i = 0; i < out.matrixSize(); ++i) state.emit(Opcode::copy, out[i][i], scalar);
}

/// Where the next component of a constructor's arguments goes.
class ConstructorCursor {
public:
    explicit ConstructorCursor(const OBCValue& out) : columns_(columnsOf(out)) {}

    /// Copies the value's components in order, as many at once as go into one column. What does not fit is left.
    void fill(OBCCompilerState& state, const OBCValue& value) {
        for (const OBCValue& part : columnsOf(value)) {
            for (int read = 0; read < part.nComponents() && column_ < std::ssize(columns_);) {
                const OBCValue& column = columns_[column_];
                const int count = std::min(part.nComponents() - read, column.nComponents() - filled_);
                OBCValue::Swizzle positions(count);
                std::iota(positions.begin(), positions.end(), read);
                state.emit(Opcode::copy, column.subset(filled_, count), part.applySwizzle(positions));
                read += count;
                filled_ += count;
                if (filled_ == column.nComponents()) {
                    ++column_;
                    filled_ = 0;
                }
            }
        }
    }

private:
    TarnVector<OBCValue> columns_;
    int column_ = 0;
    int filled_ = 0;
};

/// Each argument is copied into place as soon as it is computed, so that later ones cannot change it.
OBCValue compileConstructor(OBCCompilerState& state, const TIntermAggregate& call) {
    const TIntermSequence& arguments = call.getSequence();
    OBCValue out = state.reserveForType(call.getType());
    ConstructorCursor cursor(out);
    for (const TIntermNodePtr& pArgument : arguments) {
        const OBCValue value = compileExpression(state, *pArgument);
        if (arguments.size() == 1 && value.nComponents() == 1) {
            spreadScalar(state, out, value);
        } else {
            cursor.fill(state, value);
        }
    }
    return out;
}

}  // namespace

OBCValue compileAggregate(OBCCompilerState& state, const TIntermAggregate& node) {
    const TOperator op = node.getOp();
    if (op >= EOpEqual && op <= EOpGreaterThanEqual) return compileComparisonFunction(state, node);
    if (op >= EOpConstructInt && op <= EOpConstructFloat4x4) return compileConstructor(state, node);

    switch (op) {
        case EOpMul:
        case EOpMod:
        case EOpAtan:
        case EOpPow:
        case EOpMin:
        case EOpMax:
        case EOpStep: return compileTwoOperandFunction(state, node);
        case EOpClamp: return compileClamp(state, node);
        case EOpMix: return compileMix(state, node);
        case EOpSmoothStep: return compileSmoothStep(state, node);
        case EOpDistance: return compileDotDistanceCross(state, node, Opcode::distance);
        case EOpDot: return compileDotDistanceCross(state, node, Opcode::dot);
        case EOpCross: return compileDotDistanceCross(state, node, Opcode::cross);
        case EOpOutCoord: return state.outCoord();
        case EOpSampleLinear: return compileSample(state, node, Opcode::sampleLinear);
        case EOpSampleNearest: return compileSample(state, node, Opcode::sampleNearest);
        default: TARN_FAIL("false");
    }
}

}  // namespace Tarn::DazedIdarodar::obc
