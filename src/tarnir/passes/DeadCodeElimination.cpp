#include "tarnir/passes/DeadCodeElimination.h"

#include <algorithm>

#include "tarnir/passes/Rewriting.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

const Function* calleeOf(const Instruction& call) {
    const auto* pPointer = as<FunctionPointerValue>(call.operand(0));
    TARN_CHECK(pPointer && pPointer->targetFunction(), "pTarget");
    return pPointer->targetFunction().get();
}

bool writesGlobalOrArray(const Instruction& instruction) {
    if (instruction.opcode() != Instruction::Store) return instruction.opcode() == Instruction::StoreArrayElement;
    const ValuePtr& pStorage = instruction.operand(1);
    return !hasOpcode(pStorage, Instruction::Alloc) && !isa<Argument>(pStorage);
}

/// Looks at the function and at all that it calls, however indirectly.
bool writesGlobalOrArray(const Function* pFirst) {
    TarnHashSet<const Function*> seen{pFirst};
    for (TarnVector<const Function*> pending{pFirst}; !pending.empty();) {
        const Function& function = *pending.back();
        pending.pop_back();
        for (const BasicBlockPtr& pBlock : reachableBlocks(function)) {
            for (const ValuePtr& pOperation : pBlock->operations()) {
                const auto* pInstruction = as<Instruction>(pOperation);
                if (!pInstruction) continue;
                if (writesGlobalOrArray(*pInstruction)) return true;
                if (pInstruction->opcode() == Instruction::Call && seen.insert(calleeOf(*pInstruction)).second)
                    pending.push_back(calleeOf(*pInstruction));
            }
        }
    }
    return false;
}

/// Follows the use counts of one function down to zero.
class DeadOperations {
public:
    explicit DeadOperations(const BasicBlockVector& blocks) {
        for (const BasicBlockPtr& pBlock : blocks) {
            for (const ValuePtr& pOperation : pBlock->operations()) {
                if (pOperation->numUses() == 0) noteUnused(*pOperation);
            }
        }
        while (!pending_.empty()) {
            const Value& operation = *pending_.back();
            pending_.pop_back();
            forEachOperand(operation, [this](const ValuePtr& pOperand) {
                if (++lostUses_[pOperand.get()] == pOperand->numUses()) noteUnused(*pOperand);
            });
        }
    }

    bool empty() const { return dead_.empty(); }
    bool contains(const ValuePtr& pOperation) const { return dead_.contains(pOperation.get()); }

private:
    void noteUnused(const Value& value) {
        if (isCandidate(value) && dead_.insert(&value).second) pending_.push_back(&value);
    }

    bool isCandidate(const Value& value) {
        const auto* pInstruction = as<Instruction>(&value);
        if (!pInstruction) return isa<PhiFunction>(&value);
        if (value.type()->isVoid() || pInstruction->opcode() == Instruction::Alloc) return false;
        return pInstruction->opcode() != Instruction::Call || !hasEffects(*pInstruction);
    }

    bool hasEffects(const Instruction& call) {
        if (std::ranges::any_of(call.operands(),
                                [](const ValuePtr& pOperand) { return pOperand->type()->isPointer(); }))
            return true;
        const auto [entry, bNew] = calleeWrites_.try_emplace(calleeOf(call));
        if (bNew) entry->second = writesGlobalOrArray(entry->first);
        return entry->second;
    }

    TarnHashSet<const Value*> dead_;
    TarnVector<const Value*> pending_;
    TarnHashMap<const Value*, std::size_t> lostUses_;
    TarnHashMap<const Function*, bool> calleeWrites_;
};

}  // namespace

SharedPtr<DeadCodeElimination> DeadCodeElimination::create() {
    return makeShared<DeadCodeElimination>();
}

TarnString DeadCodeElimination::signature() const {
    return VKIRConstants::deadCodeElimination_;
}

unsigned DeadCodeElimination::runOptimization(const FunctionPtr& pFunction) const {
    const BasicBlockVector blocks = reachableBlocks(*pFunction);
    const DeadOperations dead(blocks);
    if (dead.empty()) return 0;
    return removeOperationsIf(blocks, [&](const ValuePtr& pOperation) { return dead.contains(pOperation); });
}

}  // namespace Tarn::DazedIdarodar::ir
