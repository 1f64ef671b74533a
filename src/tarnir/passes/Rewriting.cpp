/*
 * Swaps operations for their replacements across a set of blocks, looking each value up by address
 * in one map.
 */
#include "tarnir/passes/Rewriting.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

ValuePtr replacementOf(const ValuePtr& pValue, const Replacements& replacements) {
    const auto found = replacements.find(pValue.get());
    return found == replacements.end() ? nullptr : found->second;
}

void replaceOperands(Value& operation, const Replacements& replacements) {
    if (auto* pInstruction = as<Instruction>(&operation)) {
        for (std::size_t i = 0; i < pInstruction->arity(); ++i) {
            if (ValuePtr pNew = replacementOf(pInstruction->operand(i), replacements))
                pInstruction->setOperand(i, std::move(pNew));
        }
    } else if (const auto* pPhi = as<PhiFunction>(&operation)) {
        for (const PhiEdgePtr& pEdge : pPhi->edges()) {
            if (const ValuePtr pNew = replacementOf(pEdge->sourceValue(), replacements)) pEdge->setSourceValue(pNew);
        }
    }
}

}  // namespace

BasicBlockVector reachableBlocks(const Function& function) {
    BasicBlockVector blocks;
    function.calculateBasicBlockVector(blocks);
    return blocks;
}

// Each value is looked up once, without following chains: with a to b and b to c in the map, a
// reader of a ends up with b.
void replaceOperations(const BasicBlockVector& blocks, const Replacements& replacements) {
    if (replacements.empty()) return;
    for (const BasicBlockPtr& pBlock : blocks) {
        ValueVector operations = pBlock->operations();
        for (ValuePtr& pOperation : operations) {
            if (ValuePtr pNew = replacementOf(pOperation, replacements)) pOperation = std::move(pNew);
            // Runs on the replacement as well, so its own operands are brought up to date. A
            // replacement must therefore not read the operation it replaces, or it would become
            // its own operand.
            replaceOperands(*pOperation, replacements);
        }
        pBlock->setOperations(std::move(operations));
    }
}

}  // namespace Tarn::DazedIdarodar::ir
