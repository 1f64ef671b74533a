/*
 * Turns each phi function into stores to a slot and a load from it. The walk over the blocks only
 * collects phi functions; the end-of-function work then plans slots, stores and loads for all of
 * them, puts the stores in, and swaps in the loads last. The collections filled on the way belong
 * to one function. The protected method for a single phi function bypasses them and rewrites at
 * once.
 */
#include "tarnir/passes/PhiRemover.h"

#include "tarnir/passes/Rewriting.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

// Such values have no defining operation that a store could follow, so replacePhiFunction stores
// them in the entry block.
bool isDefinedOnEntry(const ValuePtr& pValue) {
    const auto* pVariable = as<VariableValue>(pValue);
    return isa<Argument>(pValue) || (pVariable && pVariable->mutability() == VariableValue::Read);
}

}  // namespace

SharedPtr<PhiRemover> PhiRemover::create() {
    return makeShared<PhiRemover>();
}

PhiRemover::PhiRemover() : Transformer(VKIRConstants::phiRemoval_) {}

void PhiRemover::transformBasicBlock(const BasicBlockPtr& pBlock) {
    for (const ValuePtr& pOperation : pBlock->operations()) {
        if (PhiFunctionPtr pPhi = asShared<PhiFunction>(pOperation)) phiFunctions_.push_back(std::move(pPhi));
    }
}

void PhiRemover::performEndOfFunctionWork() {
    if (phiFunctions_.empty()) return;

    for (const PhiFunctionPtr& pPhi : phiFunctions_) replacePhiFunction(*pPhi);
    // Must come before the replacement, because a source may itself be a phi function. Its stores
    // are looked up by the old pointer; replaceOperations then turns both that operation and the
    // operand of those stores into the load.
    for (const BasicBlockPtr& pBlock : basicBlocks_) insertStores(*pBlock);
    // A store left over here belongs to a source that is not an operation of any block in
    // basicBlocks_.
    TARN_CHECK(pendingStores_.empty(), "pArg || (pVar && (pVar->mutability() == VariableValue::Read))");
    replaceOperations(basicBlocks_, phiReplacements_);
    Transformer::performEndOfFunctionWork();
}

void PhiRemover::cleanFunctionState() {
    phiFunctions_.clear();
    // The keys are addresses, so an entry kept for the next function could match an unrelated
    // value.
    phiReplacements_.clear();
    pendingStores_.clear();
    Transformer::cleanFunctionState();
}

void PhiRemover::replacePhiFunction(const PhiFunction& phi) {
    const InstructionPtr pSlot = allocateSlot(phi);
    forEachOperand(phi, [&](const ValuePtr& pSource) {
        if (isDefinedOnEntry(pSource)) {
            injectBeforeControlFlow(createStore(pSource, pSlot), entryBlock_);
        } else if (!isa<DeadValue>(pSource)) {
            pendingStores_[pSource.get()].push_back(createStore(pSource, pSlot));
        }
    });
    phiReplacements_[&phi] = createLoad(phi, pSlot);
}

void PhiRemover::insertStores(BasicBlock& block) {
    ValueVector operations;
    for (const ValuePtr& pOperation : block.operations()) {
        operations.push_back(pOperation);
        // If phi functions p and q both read x, the block gets x, the store for q, then the store
        // for p. The order is harmless, since stores behind one definition all write the same
        // value. Extracting also empties the map for the later check.
        if (const auto stores = pendingStores_.extract(pOperation.get()))
            operations.insert(operations.end(), stores.mapped().rbegin(), stores.mapped().rend());
    }
    block.setOperations(std::move(operations));
}

InstructionPtr PhiRemover::transformPhiFunctionIntoStoresAndALoad(const PhiFunctionPtr& pPhi) {
    const InstructionPtr pSlot = allocateSlot(*pPhi);
    forEachOperand(*pPhi, [&](const ValuePtr& pSource) {
        const BasicBlockPtr pValueDefinitionBlock = findBasicBlockForValue(pSource);
        TARN_CHECK(pValueDefinitionBlock, "pValueDefinitionBlock");
        const InstructionPtr pStore = createStore(pSource, pSlot);
        injectAfterValue(pStore, pSource, pValueDefinitionBlock);
        pStore->calculateUses();
    });

    InstructionPtr pLoad = createLoad(*pPhi, pSlot);
    pLoad->calculateUses();
    for (const WeakPtr<Value>& pUse : pPhi->uses()) {
        const ValuePtr pUser(pUse);
        pUser->swapReferencedValue(pPhi, pLoad);
        pLoad->addUse(pUser);
    }
    return pLoad;
}

InstructionPtr PhiRemover::allocateSlot(const PhiFunction& phi) {
    const Identifier id = function_->generateIdentifier(VKIRConstants::prefixPhiId_ + phi.id().name(),
                                                        /*versioned=*/true, /*unique=*/true);
    InstructionPtr pSlot = createInstruction(Instruction::Alloc, id, PointerType::create(phi.type()),
                                             {TypeValue::create(phi.type(), function_)});
    entryPrologue_.push_back(pSlot);
    return pSlot;
}

InstructionPtr PhiRemover::createStore(const ValuePtr& pValue, const ValuePtr& pSlot) const {
    const Identifier id =
        function_->generateIdentifier(VKIRConstants::anonStoreIdRoot_, /*versioned=*/false, /*unique=*/true);
    return createInstruction(Instruction::Store, id, getVoidType(), {pValue, pSlot});
}

InstructionPtr PhiRemover::createLoad(const PhiFunction& phi, const ValuePtr& pSlot) const {
    // The load takes over the phi function's identifier, so the result keeps its name.
    return createInstruction(Instruction::Load, phi.id(), phi.type(), {pSlot});
}

}  // namespace Tarn::DazedIdarodar::ir
