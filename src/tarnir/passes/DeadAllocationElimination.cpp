#include "tarnir/passes/DeadAllocationElimination.h"

#include "tarnir/passes/Rewriting.h"

namespace Tarn::DazedIdarodar::ir {

SharedPtr<DeadAllocationElimination> DeadAllocationElimination::create() {
    return makeShared<DeadAllocationElimination>();
}

TarnString DeadAllocationElimination::signature() const {
    return VKIRConstants::deadAllocationElimination_;
}

unsigned DeadAllocationElimination::runOptimization(const FunctionPtr& pFunction) const {
    return removeOperationsIf(reachableBlocks(*pFunction), [](const ValuePtr& pOperation) {
        return hasOpcode(pOperation, Instruction::Alloc) && pOperation->numUses() == 0;
    });
}

}  // namespace Tarn::DazedIdarodar::ir
