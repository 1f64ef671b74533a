#include "tarnir/passes/AssignmentPathReduction.h"

#include "tarnir/passes/Rewriting.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

// Loads and calls must keep their places among the stores around them. So must phi functions, which become loads.
bool isInstructionMovable(const Instruction& instruction) {
    const Instruction::Opcode opcode = instruction.opcode();
    return opcode != Instruction::Load && opcode != Instruction::LoadArrayElement && opcode != Instruction::Call;
}

void assignmentPathReductionInBasicBlock(const BasicBlock& block, const FunctionPtr& pFunction,
                                         Replacements& replacements) {
    // What computes each value that has a single user. A reduced copy stands for its source, so chains fold at once.
    TarnHashMap<const Value*, const Instruction*> computations;

    for (const ValuePtr& pOperation : block.operations()) {
        const Instruction* pComputation = as<Instruction>(pOperation);
        if (!pComputation || !isInstructionMovable(*pComputation)) continue;

        if (pComputation->opcode() == Instruction::Assign) {
            if (const auto source = computations.find(pComputation->operand(0).get()); source != computations.end()) {
                pComputation = source->second;
                replacements[pOperation.get()] = Instruction::create(
                    pComputation->opcode(), pOperation->id(), pOperation->type(), pComputation->operands(), pFunction);
            }
        }
        if (pOperation->numUses() == 1) computations.emplace(pOperation.get(), pComputation);
    }
}

}  // namespace

SharedPtr<AssignmentPathReduction> AssignmentPathReduction::create() {
    return makeShared<AssignmentPathReduction>();
}

TarnString AssignmentPathReduction::signature() const {
    return VKIRConstants::assignmentPathReduction_;
}

unsigned AssignmentPathReduction::runOptimization(const FunctionPtr& pFunction) const {
    const BasicBlockVector blocks = reachableBlocks(*pFunction);
    Replacements replacements;
    for (const BasicBlockPtr& pBlock : blocks) assignmentPathReductionInBasicBlock(*pBlock, pFunction, replacements);
    replaceOperations(blocks, replacements);
    return !replacements.empty();
}

}  // namespace Tarn::DazedIdarodar::ir
