/*
 * Carries out what all kinds of block share, by walking whatever children() returns. Parent links
 * and positions are written top down by propagateParentBlockPointers, and finding the successor of
 * a block relies on them.
 */
#include "tarnir/model/blocks/Block.h"

#include <algorithm>

#include "tarnir/model/Function.h"

namespace Tarn::DazedIdarodar::ir {

ModulePtr Block::parentModule() const {
    return parentFunction()->parentModule();
}

void Block::calculateUses() {
    for (const BlockPtr& pChild : children()) {
        if (pChild) pChild->calculateUses();
    }
}

void Block::clearUses() {
    for (const BlockPtr& pChild : children()) {
        if (pChild) pChild->clearUses();
    }
}

void Block::propagateParentBlockPointers(const BlockPtr& pParent) {
    pParentBlock_ = pParent;
    const std::span<const BlockPtr> blocks = children();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (!blocks[i]) continue;
        // Absent parts keep their place in the count: in a loop without a body, the test gets 0
        // and the iteration block 2.
        blocks[i]->positionInParent_ = i;
        blocks[i]->propagateParentBlockPointers(shared_from_this());
    }
}

BasicBlockPtr Block::basicBlockAfterThis() {
    const BlockPtr pParent = parentBlock();
    return pParent ? pParent->basicBlockAfterBlock(shared_from_this()) : nullptr;
}

std::size_t Block::positionOf(const BlockPtr& pChild) const {
    const std::span<const BlockPtr> blocks = children();
    if (!pChild) return blocks.size();
    const std::size_t hint = pChild->positionInParent_;
    // The stored position may be out of date after children were inserted or replaced, so it
    // counts only if this very child stands there. Otherwise a linear search decides.
    if (hint < blocks.size() && blocks[hint] == pChild) return hint;
    return std::ranges::find(blocks, pChild) - blocks.begin();
}

}  // namespace Tarn::DazedIdarodar::ir
