/*
 * Drives a rewriting pass over a module: globals first, then each function block by block, and
 * last the profile entry and the recount of uses. The state for the current module and function
 * lives in members that the derived pass reads while it runs and that are cleared after each
 * function and at the end. The remaining functions help a pass to create instructions and place
 * them in blocks.
 */
#include "tarnir/build/Transformer.h"

#include <algorithm>

#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

bool isControlFlow(const ValuePtr& pOperation) {
    const Instruction* pInstruction = as<Instruction>(pOperation);
    return pInstruction && (pInstruction->isInOpcodeClass(Instruction::Branching) ||
                            pInstruction->isInOpcodeClass(Instruction::StructuredExit));
}

}  // namespace

void Transformer::transform(const ModulePtr& pModule) {
    TARN_CHECK(pModule, "pModule");
    module_ = pModule;
    try {
        transformGlobals();
        for (const FunctionPtr& pFunction : module_->functions()) transformFunction(pFunction);
        module_->addTransformationToProfile(signature_);
        // Comes last because the placing helpers do not maintain the lists of users.
        module_->calculateUses();
    } catch (...) {
        // Drops the references to the half-processed module before the exception travels on, so
        // the pass object can be used again.
        cleanOverallState();
        throw;
    }
    cleanOverallState();
}

void Transformer::transformFunction(const FunctionPtr& pFunction) {
    function_ = pFunction;
    // The list is computed before any block is rewritten.
    function_->calculateBasicBlockVector(basicBlocks_);
    TARN_CHECK(!basicBlocks_.empty(), "!basicBlocks_.empty()");
    entryBlock_ = basicBlocks_.front();
    for (const BasicBlockPtr& pBlock : basicBlocks_) transformBasicBlock(pBlock);
    // Has to run before the clean-up, which would discard the prologue and the entry block.
    performEndOfFunctionWork();
    cleanFunctionState();
}

void Transformer::performEndOfFunctionWork() {
    if (entryPrologue_.empty()) return;
    entryPrologue_.insert(entryPrologue_.end(), entryBlock_->beginOperations(), entryBlock_->endOperations());
    // The prologue now holds the new operations followed by the old ones; the exchange hands them
    // over and leaves the member empty.
    entryBlock_->setOperations(std::exchange(entryPrologue_, {}));
}

void Transformer::cleanOverallState() {
    cleanFunctionState();
    module_.reset();
}

void Transformer::cleanFunctionState() {
    entryBlock_.reset();
    function_.reset();
    entryPrologue_.clear();
    basicBlocks_.clear();
}

InstructionPtr Transformer::createInstruction(Instruction::Opcode opcode, const Identifier& id,
                                              const TypePtr& pResultType, ValueVector operands) const {
    // `function_` is set only while a function is being transformed, so an instruction made in
    // `transformGlobals` belongs to the module.
    return function_ ? Instruction::create(opcode, id, pResultType, std::move(operands), function_)
                     : Instruction::create(opcode, id, pResultType, std::move(operands), module_);
}

void Transformer::injectBeforeControlFlow(const InstructionPtr& pInstruction, const BasicBlockPtr& pBlock) {
    const auto position = std::ranges::find_if(pBlock->operations(), isControlFlow);
    TARN_CHECK(position != pBlock->endOperations(), "Block did not end with a control flow operation");
    pBlock->insertOperation(position, pInstruction);
}

void Transformer::injectAfterValue(const InstructionPtr& pInstruction, const ValuePtr& pValue,
                                   const BasicBlockPtr& pBlock) {
    const auto end = pBlock->endOperations();
    const auto position = std::find(pBlock->beginOperations(), end, pValue);
    TARN_CHECK(position != end, "Value to inject after not found in block");
    // The value must occur once in the block, otherwise the place to insert would be ambiguous.
    TARN_CHECK(std::find(position + 1, end, pValue) == end, "!injected");
    pBlock->insertOperation(position + 1, pInstruction);
}

BasicBlockPtr Transformer::findBasicBlockForValue(const ValuePtr& pValue) const {
    TARN_CHECK(function_, "function_");
    BasicBlockVector blocks;
    // Computes the blocks afresh instead of using `basicBlocks_`, so changes that the pass has
    // made to the graph are taken into account.
    function_->calculateBasicBlockVector(blocks);
    for (const BasicBlockPtr& pBlock : blocks) {
        if (pBlock->isValueInBlock(pValue)) return pBlock;
    }
    return nullptr;
}

void Transformer::setOperations(ValueVector operations, const BasicBlockPtr& pBlock) {
    pBlock->setOperations(std::move(operations));
}

}  // namespace Tarn::DazedIdarodar::ir
