/*
 * Edits and queries the inputs of DAG nodes. Each input is an operand paired with a source link,
 * and the setters change both together so that they agree. User lists are touched only by
 * replaceWithInput, which also relies on them being right.
 */
#include "JexShaderCompiler/dag/ExpressionQuad.h"

#include <algorithm>

#include "JexShaderCompiler/runtime/DataBlocks.h"

namespace WGFShaderCompiler {

bool ExpressionQuad::isUsedOnlyBy(const ExpressionQuad& node) const {
    // Also true for a node without users.
    return std::ranges::all_of(users, [&](const ExpressionQuad* user) { return user == &node; });
}

bool ExpressionQuad::isAccessThrough(uint32_t pointerOffset) const {
    return isIndirectAccess(opcode) && sources[1] && sources[1]->isPointerAt(pointerOffset);
}

bool ExpressionQuad::isOutputAccess() const {
    return isAccessThrough(kJEXOutputPointerOffset);
}

const QuadOperand* ExpressionQuad::constantInput(int i) const {
    // The pointer leads into this node or its source, so it holds only until that operand is
    // changed.
    if (operands[i].isImmediate()) return &operands[i];
    return sources[i] && sources[i]->isConstant() ? &sources[i]->operands[1] : nullptr;
}

void ExpressionQuad::setInput(int i, ExpressionQuad& source) {
    operands[i] = source.operands[0];
    sources[i] = &source;
}

void ExpressionQuad::setInput(int i, const QuadOperand& immediate) {
    operands[i] = immediate;
    sources[i] = nullptr;
}

void ExpressionQuad::copyInput(int i, const ExpressionQuad& other, int j) {
    operands[i] = other.operands[j];
    sources[i] = other.sources[j];
}

void ExpressionQuad::absorbConstantSource(int i) {
    setInput(i, sources[i]->operands[1]);
}

void ExpressionQuad::becomeImmediate(const QuadOperand& immediate) {
    opcode = immediate.dataType == DT_FLOAT ? QOP_LOAD_FLOAT : QOP_LOAD_INT;
    operands[0].dataType = immediate.dataType;
    // Operand 0 keeps its temp id, so users still refer to this node, and the unnamed operands
    // become empty. The new array is complete before it is assigned, so the immediate may be one
    // of this node's own operands.
    operands = {operands[0], immediate};
    sources = {};
    arrayNumber = kNoArray;
    componentOffset = 0;
}

void ExpressionQuad::replaceWithInput(int i) {
    for (ExpressionQuad* user : users) {
        // Slot 0 counts too, since a store reads its value there. A user listed twice has both
        // links moved on the first visit, and the second finds nothing to do.
        for (int j = 0; j < 4; ++j) {
            if (user->sources[j] != this) continue;
            user->copyInput(j, *this, i);
            if (sources[i]) sources[i]->users.add(user);
        }
    }
    users.clear();
    opcode = QOP_DEAD;
}

}  // namespace WGFShaderCompiler
