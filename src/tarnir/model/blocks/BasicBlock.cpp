/*
 * Keeps the operations of a basic block in order, together with its edges to other basic blocks,
 * and walks the graph those edges form. The edges are weak pointers, so loops in the graph do not
 * keep blocks alive; something else must own them. An edge is complete only when it stands in the
 * outlets of its source and the inlets of its target, which linkTo sees to and the one-sided
 * methods leave to the caller.
 */
#include "tarnir/model/blocks/BasicBlock.h"

#include <algorithm>
#include <ranges>

#include "tarnir/model/Utils.h"
#include "tarnir/model/values/Instruction.h"
#include "tarnir/model/values/PhiFunction.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

/// Appends the block unless the list has it; true when it did.
bool addLink(BasicBlock::Links& links, const BasicBlockPtr& pBlock) {
    TARN_CHECK(pBlock, "pBlock");
    // Turning an expired weak pointer into a shared one throws, so linked blocks must still be
    // alive when an edge is added.
    if (std::ranges::any_of(links, [&](const auto& pLink) { return BasicBlockPtr(pLink) == pBlock; })) return false;
    links.emplace_back(pBlock);
    return true;
}

}  // namespace

BasicBlockPtr BasicBlock::create(const TarnString& name, const FunctionPtr& pParentFunction) {
    TARN_CHECK(Utils::isGoodName(name), "Block name is not well formed");
    return makeShared<BasicBlock>(name, pParentFunction);
}

const ValuePtr& BasicBlock::finalOperation() const {
    TARN_CHECK(!operations_.empty(), "operations_.size() > 0");
    return operations_.back();
}

bool BasicBlock::isValueInBlock(const ValuePtr& pValue) const {
    return std::ranges::find(operations_, pValue) != operations_.end();
}

ValueVector::const_iterator BasicBlock::findValue(const Identifier& id, ValueVector::const_iterator end,
                                                  bool bNameOnly) const {
    const auto found = std::find_if(operations_.begin(), end, [&](const ValuePtr& pOperation) {
        return bNameOnly ? pOperation->id().name() == id.name() : pOperation->id() == id;
    });
    // The search may stop early at the caller's `end`, but failure is reported as the end of the
    // whole list, so callers compare with one value whatever range they gave.
    return found == end ? operations_.end() : found;
}

void BasicBlock::insertOperation(ValueVector::const_iterator position, ValuePtr pOperation) {
    TARN_CHECK(isa<Instruction>(pOperation) || isa<PhiFunction>(pOperation),
               "dynamic_pointer_cast<Instruction>(pOperation) || dynamic_pointer_cast<PhiFunction>(pOperation)");
    operations_.insert(position, std::move(pOperation));
}

void BasicBlock::addInlet(const BasicBlockPtr& pBlock) {
    addLink(inlets_, pBlock);
}

void BasicBlock::addOutlet(const BasicBlockPtr& pBlock) {
    addLink(outlets_, pBlock);
}

// Only the outlets are searched: there are two at most, while a loop's exit has an inlet for every break.
void BasicBlock::linkTo(const BasicBlockPtr& pTarget) {
    // The target's inlets are not searched, so an edge entered there beforehand with addInlet
    // would be listed twice.
    if (addLink(outlets_, pTarget)) pTarget->inlets_.emplace_back(firstBasicBlock());
}

void BasicBlock::setLinks(Links inlets, Links outlets) {
    inlets_ = std::move(inlets);
    outlets_ = std::move(outlets);
}

void BasicBlock::calculateBasicBlockVector(BasicBlockVector& blocks) {
    TarnHashSet<const BasicBlock*> listed;
    // Blocks already in the list count as visited and are not walked through, so what lies only
    // behind them is not found. If this block is among them, nothing is added.
    for (const BasicBlockPtr& pBlock : blocks) listed.insert(pBlock.get());

    BasicBlockVector pending{firstBasicBlock()};
    while (!pending.empty()) {
        BasicBlockPtr pBlock = std::move(pending.back());
        pending.pop_back();
        // A block can wait on the stack several times when several edges lead to it. Marking it
        // when it is taken off, not when it is pushed, is what keeps the order a true preorder.
        if (!listed.insert(pBlock.get()).second) continue;
        // The stack hands back the last entry first, so outlets go on in reverse: for outlets T, F
        // it pushes F, then T, and visits all that T newly reaches before F.
        for (const auto& pOutlet : std::views::reverse(pBlock->outlets_)) pending.emplace_back(pOutlet);
        blocks.push_back(std::move(pBlock));
    }
}

BasicBlockPtr BasicBlock::firstBasicBlock() {
    return static_pointer_cast<BasicBlock>(shared_from_this());
}

void BasicBlock::calculateUses() {
    for (const ValuePtr& pOperation : operations_) pOperation->calculateUses();
}

void BasicBlock::clearUses() {
    for (const ValuePtr& pOperation : operations_) pOperation->clearUses();
}

}  // namespace Tarn::DazedIdarodar::ir
