#pragma once

#include "tarnir/model/Model.h"

// What the passes have in common. None of these touches a list of users.

namespace Tarn::DazedIdarodar::ir {

/// The basic blocks that control can reach, in depth-first preorder. Passes leave all others alone.
BasicBlockVector reachableBlocks(const Function& function);

/// Visits the operands of an instruction, or the sources of a phi function.
template <class Visit>
void forEachOperand(const Value& operation, Visit visit) {
    if (const auto* pInstruction = as<Instruction>(&operation)) {
        for (const ValuePtr& pOperand : pInstruction->operands()) visit(pOperand);
    } else if (const auto* pPhi = as<PhiFunction>(&operation)) {
        for (const PhiEdgePtr& pEdge : pPhi->edges()) visit(pEdge->sourceValue());
    }
}

/// Visits the operations of the block and of every block below it, reachable or not, as a count of their users does.
template <class Visit>
void forEachOperation(const Block& block, Visit visit) {
    if (const auto* pBasic = as<BasicBlock>(&block)) {
        for (const ValuePtr& pOperation : pBasic->operations()) visit(pOperation);
    }
    for (const BlockPtr& pChild : block.children()) {
        if (pChild) forEachOperation(*pChild, visit);
    }
}

/// Asks about each operation once, in order. Returns whether any was removed.
template <class Predicate>
bool removeOperationsIf(const BasicBlockVector& blocks, Predicate isDoomed) {
    bool bRemoved = false;
    for (const BasicBlockPtr& pBlock : blocks) {
        const ValueVector& operations = pBlock->operations();
        auto next = operations.begin();
        while (next != operations.end() && !isDoomed(*next)) ++next;
        if (next == operations.end()) continue;

        ValueVector kept(operations.begin(), next);
        while (++next != operations.end()) {
            if (!isDoomed(*next)) kept.push_back(*next);
        }
        pBlock->setOperations(std::move(kept));
        bRemoved = true;
    }
    return bRemoved;
}

using Replacements = TarnHashMap<const Value*, ValuePtr>;

/// Puts each replacement in the place of its operation, and makes the operation's users read it instead.
void replaceOperations(const BasicBlockVector& blocks, const Replacements& replacements);

}  // namespace Tarn::DazedIdarodar::ir
