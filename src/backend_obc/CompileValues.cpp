// Temporaries and copies, and the nodes that compute nothing: constants, variables, their parts, and assignment.

#include "backend_obc/NodeCompilers.h"
#include "backend_utils/IntermediateUtils.h"
#include "parser/tree/Traverser.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::obc {
namespace {

// A scalar suits any target of its register type, so it returns early. Other values must match in
// count, and a vector cannot become a matrix: a vector of four and a 2x2 matrix have equal counts,
// so the last check alone would let that through.
void checkCanTakeShape(const OBCValue& value, const OBCValue& target) {
    TARN_CHECK(value.type() == target.type(), "v.type() == targetType.type()");
    if (value.nComponents() == 1) return;
    TARN_CHECK(value.isMatrix() || !target.isMatrix(),
               "! ( v.nComponents() > 1 && ! v.isMatrix() && targetType.isMatrix() )");
    TARN_CHECK(value.nComponents() == target.nComponents(),
               "v.nComponents() == 1 || v.nComponents() == targetType.nComponents()");
}

// For vectors the order of components counts too, so "v.xy = v.yx" still gets its copy although
// both sides lie in the same registers.
bool readsTheSame(const OBCValue& a, const OBCValue& b) {
    return a == b && (a.isMatrix() || a.swizzleIndices() == b.swizzleIndices());
}

/// A load holds a signed 16-bit number. A wider one is put together from 14-bit pieces, high to low.
void loadIntConstant(OBCCompilerState& state, const OBCValue& dest, int value) {
    if (fitsInt16(value)) return emitLoadIntConstant(state.program(), dest, value);

    constexpr int kPieceBits = 14;
    // The high part is finished before `piece` is reserved, so the inner level has given its own
    // piece back by then. For 100000 the parts are 6 and 1696, as 6 * 16384 + 1696. The shift
    // rounds down, so -40000 gives -3 and 9152, and the low part is never negative.
    loadIntConstant(state, dest, value >> kPieceBits);
    const OBCValue piece = state.reserveLike(dest);
    emitLoadIntConstant(state.program(), piece, 1 << kPieceBits);
    state.emit(Opcode::mul, dest, piece);
    // The multiplication has already read `piece`, so it can be loaded again. A low part of zero,
    // as in 65536 = 4 * 16384, needs neither instruction.
    if (const int low = value & ((1 << kPieceBits) - 1); low != 0) {
        emitLoadIntConstant(state.program(), piece, low);
        state.emit(Opcode::add, dest, piece);
    }
}

void loadConstant(OBCCompilerState& state, const OBCValue& dest, const constUnion& constant) {
    switch (constant.getType()) {
        case EbtFloat: return emitLoadFloatConstant(state.program(), dest, constant.getFloat());
        case EbtInt: return loadIntConstant(state, dest, constant.getInt());
        case EbtBool: return emitLoadIntConstant(state.program(), dest, constant.getBool());
        default: TARN_FAIL("false");
    }
}

OBCValue loadConstants(OBCCompilerState& state, OBCValue dest, const TIntermConstantUnion& node) {
    for (int i = 0; i < node.getType().getObjectSize(); ++i) loadConstant(state, dest.getScalar(i), node.value(i));
    return dest;
}

/// The variable under a place that is written, such as "v.x" or "m[1]".
const TIntermSymbol* variableOf(const TIntermNode& place) {
    // Follows the left operands down: "m[1].x" goes from the swizzle to the index to the symbol
    // `m`. Null means that no variable lies at the root.
    const TIntermNode* pNode = &place;
    for (const TIntermBinary* pPart; (pPart = pNode->as<TIntermBinary>());) {
        if (!pPart->isIndex() && pPart->getOp() != EOpVectorSwizzle) return nullptr;
        pNode = pPart->getLeft().get();
    }
    return pNode->as<TIntermSymbol>();
}

/// Byte code has no calls, so only assignments, increments and decrements write.
bool writesPartOf(const OBCCompilerState& state, const TIntermNode& node, const OBCValue& value) {
    const TIntermNode* pPlace = nullptr;
    if (const auto* pBinary = node.as<TIntermBinary>(); pBinary && pBinary->isAssignment()) {
        pPlace = pBinary->getLeft().get();
    } else if (const auto* pUnary = node.as<TIntermUnary>(); pUnary && pUnary->isIncrementOrDecrement()) {
        pPlace = pUnary->getOperand().get();
    }
    // The test takes the variable as a whole: a write to "v.x" also counts against a value that
    // reads "v.y", at the price of an extra copy.
    if (pPlace) {
        if (const TIntermSymbol* pVariable = variableOf(*pPlace);
            pVariable && state.sharesRegisters(value, pVariable->getId()))
            return true;
    }

    // A write can sit deeper, as in "b + (a = c)", so the children are searched too. After a hit,
    // `||` stops further descent.
    bool bWrites = false;
    forEachChild(node, [&](const TIntermNode& child) { bWrites = bWrites || writesPartOf(state, child, value); });
    return bWrites;
}

OBCValue compileConstant(OBCCompilerState& state, const TIntermConstantUnion& node) {
    return loadConstants(state, state.reserveForType(node.getType()), node);
}

OBCValue compileSymbol(OBCCompilerState& state, const TIntermSymbol& node) {
    // Nothing in a program could give a dependent its value.
    TARN_CHECK(node.getQualifier() != EvqGlobalDependent, "pSymbol->getQualifier() != EvqGlobalDependent");
    // Emits nothing and gives the variable's own registers, so a later write to the variable shows
    // through this value. Callers use keptFrom where that matters.
    return state.lookUpVariable(node.getId(), node.getType());
}

}  // namespace

OBCValue compileExpression(OBCCompilerState& state, const TIntermNode& node) {
    switch (node.kind()) {
        case NodeKind::constantUnion: return compileConstant(state, *node.as<TIntermConstantUnion>());
        case NodeKind::symbol: return compileSymbol(state, *node.as<TIntermSymbol>());
        case NodeKind::unary: return compileUnary(state, *node.as<TIntermUnary>());
        case NodeKind::binary: return compileBinary(state, *node.as<TIntermBinary>());
        case NodeKind::selection: return compileSelection(state, *node.as<TIntermSelection>());
        case NodeKind::aggregate: return compileAggregate(state, *node.as<TIntermAggregate>());
        default: TARN_FAIL("false");
    }
}

// The result is a view of the left operand's registers, not a copy, which is what lets "v.zx"
// stand as the target of an assignment.
OBCValue compileSwizzle(OBCCompilerState& state, const TIntermBinary& node) {
    return compileExpression(state, *node.getLeft()).applySwizzle(swizzleComponents(node));
}

OBCValue compileIndex(OBCCompilerState& state, const TIntermBinary& node) {
    const auto* pIndex = node.getRight()->as<TIntermConstantUnion>();
    TARN_CHECK(pIndex, "pConstUnion");
    return compileExpression(state, *node.getLeft())[pIndex->value().getInt()];
}

OBCValue compileAssign(OBCCompilerState& state, const TIntermBinary& node) {
    // A constant is loaded straight into the destination, which saves a temporary and a copy.
    if (const auto* pConstant = node.getRight()->as<TIntermConstantUnion>())
        return loadConstants(state, compileExpression(state, *node.getLeft()), *pConstant);

    // The right side is compiled first, and `src` holds its registers until the copy is emitted.
    // Returning `dest` lets assignments chain: in "a = b = c" the outer one copies from `b`.
    const OBCValue src = compileExpression(state, *node.getRight());
    OBCValue dest = compileExpression(state, *node.getLeft());
    assignValue(state, dest, src);
    return dest;
}

// Must be called before `later` is compiled, because the copy is emitted at once. In "a + a++" the
// left value is the registers of `a` themselves, and the increment would change them before the
// addition reads them.
OBCValue keptFrom(OBCCompilerState& state, const OBCValue& value, const TIntermNode& later) {
    return writesPartOf(state, later, value) ? copyToTemporary(state, value) : value;
}

OBCValue copyToTemporary(OBCCompilerState& state, const OBCValue& value, const OBCValue& target) {
    checkCanTakeShape(value, target);
    OBCValue temporary = state.reserveLike(target);
    assignValue(state, temporary, value);
    return temporary;
}

OBCValue copyToTemporary(OBCCompilerState& state, const OBCValue& value) {
    return copyToTemporary(state, value, value);
}

OBCValue filledTemporary(OBCCompilerState& state, const OBCValue& like, double number) {
    OBCValue temporary = state.reserveLike(like);
    if (like.type() == REGISTER_INT) {
        // The number loses its fraction and is loaded by a single instruction, so it has to fit in
        // 16 bits.
        emitLoadIntConstant(state.program(), temporary, static_cast<int>(number));
    } else if (!like.isMatrix()) {
        emitLoadFloatConstant(state.program(), temporary, number);
    } else {
        // A constant has a vector for its destination, never a matrix.
        for (const OBCValue& part : registersOf(temporary)) emitLoadFloatConstant(state.program(), part, number);
    }
    return temporary;
}

OBCValue matchOperand(OBCCompilerState& state, const OBCValue& value, const OBCValue& target) {
    checkCanTakeShape(value, target);
    if (typesEqual(value, target)) return value;
    // Naming one component repeatedly, as in "s.xxx", widens a scalar without an instruction. For
    // a matrix target the scalar has to fill real registers instead.
    if (value.nComponents() == 1 && !target.isMatrix()) return value.repeat(target.nComponents());
    return copyToTemporary(state, value, target);
}

void assignValue(OBCCompilerState& state, const OBCValue& dest, const OBCValue& src) {
    const bool bWidens = dest.nComponents() > 1 && src.nComponents() == 1;
    if (bWidens && dest.isMatrix()) {
        // The parts are vectors, so the recursion goes one level deep: a scalar put into a 3x3
        // matrix gives three copies from "s.xxx".
        for (const OBCValue& part : registersOf(dest)) assignValue(state, part, src);
    } else if (bWidens) {
        state.emit(Opcode::copy, dest, src.repeat(dest.nComponents()));
    } else if (!readsTheSame(dest, src)) {
        emitThroughSwizzle(state, Opcode::copy, dest, src);
    }
}

void emitThroughSwizzle(OBCCompilerState& state, Opcode opcode, const OBCValue& dest, const OBCValue& src) {
    if (dest.isInRegisterOrder()) return state.emit(opcode, dest, src);

    // A destination is written in register order, so it is the source that has to be permuted.
    OBCValue::Swizzle inverse(dest.nComponents());
    // For "v.zxy = u" the indices are 2, 0, 1 and the inverse is 1, 2, 0, so x, y and z are
    // written from "u.yzx". This needs a `dest` that names no component twice, or a place in
    // `inverse` would stay unfilled.
    for (int place = 0; place < dest.nComponents(); ++place) inverse[dest.swizzleIndices()[place]] = place;
    state.emit(opcode, dest, src.applySwizzle(inverse));
}

TarnVector<OBCValue> registersOf(const OBCValue& matrix) {
    // A 2x2 matrix lies in one register, so one vector covers both columns and one instruction
    // serves for two. Passing the components on ties the view to the same reservation.
    if (matrix.matrixSize() == 2)
        return {OBCValue(matrix.type(), matrix.registerIndex(), OBCUtils::kMaskXYZW, matrix.components())};

    TarnVector<OBCValue> columns;
    for (int i = 0; i < matrix.matrixSize(); ++i) columns.push_back(matrix[i]);
    return columns;
}

}  // namespace Tarn::DazedIdarodar::obc
