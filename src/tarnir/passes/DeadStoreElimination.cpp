#include "tarnir/passes/DeadStoreElimination.h"

#include <algorithm>

#include "tarnir/passes/Rewriting.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

// All constants of a type bear one identifier, whatever their values.
bool isSameOperand(const ValuePtr& pLeft, const ValuePtr& pRight) {
    return pLeft == pRight || (!isa<ConstantValue>(pLeft) && pLeft->id() == pRight->id());
}

bool areIdenticalStores(const ValuePtr& pEarlier, const ValuePtr& pLater) {
    return hasOpcode(pEarlier, Instruction::Store) && hasOpcode(pLater, Instruction::Store) &&
           std::ranges::equal(as<Instruction>(pEarlier)->operands(), as<Instruction>(pLater)->operands(),
                              isSameOperand);
}

}  // namespace

SharedPtr<DeadStoreElimination> DeadStoreElimination::create() {
    return makeShared<DeadStoreElimination>();
}

TarnString DeadStoreElimination::signature() const {
    return VKIRConstants::deadStoreElimination_;
}

unsigned DeadStoreElimination::runOptimization(const FunctionPtr& pFunction) const {
    // Every block ends in a jump, a branch or a return, so no store is compared with one of another block.
    ValuePtr pPrevious;
    return removeOperationsIf(reachableBlocks(*pFunction), [&](const ValuePtr& pOperation) {
        return areIdenticalStores(std::exchange(pPrevious, pOperation), pOperation);
    });
}

}  // namespace Tarn::DazedIdarodar::ir
