#include "tarnir/model/values/PhiFunction.h"

#include "platform/core/Exceptions.h"
#include "tarnir/model/Function.h"
#include "tarnir/model/VKIRConstants.h"
#include "tarnir/model/blocks/BasicBlock.h"
#include "tarnir/model/types/Type.h"

namespace Tarn::DazedIdarodar::ir {

PhiEdge::PhiEdge(const ValuePtr& pSourceValue, const BasicBlockPtr& pSourceBlock, const TarnString& blockReference,
                 const FunctionPtr& pContainingFunction)
    : Value(kKind, pContainingFunction->generateIdentifier(VKIRConstants::anonPhiEdgeIdRoot_, false, false),
            VoidType::create(), pContainingFunction->parentModule()),
      pSourceValue_(pSourceValue),
      pSourceBlock_(pSourceBlock),
      sourceBlockReference_(blockReference) {}

PhiEdgePtr PhiEdge::create(const ValuePtr& pSourceValue, const BasicBlockPtr& pSourceBlock,
                           const FunctionPtr& pContainingFunction) {
    TARN_CHECK(pSourceValue && pSourceBlock && pContainingFunction,
               "pSourceValue && pSourceBlock && pContainingFunction");
    return makeIn<PhiEdge>(pContainingFunction, pSourceValue, pSourceBlock, TarnString(), pContainingFunction);
}

PhiEdgePtr PhiEdge::create(const ValuePtr& pSourceValue, const TarnString& blockReference,
                           const FunctionPtr& pContainingFunction) {
    TARN_CHECK(pSourceValue && pContainingFunction, "pSourceValue && pContainingFunction");
    TARN_CHECK(!blockReference.empty(), "blockReference != TarnString()");
    return makeIn<PhiEdge>(pContainingFunction, pSourceValue, nullptr, blockReference, pContainingFunction);
}

const TarnString& PhiEdge::sourceBlockReference() const {
    const BasicBlockPtr pBlock = sourceBlock();
    return pBlock ? pBlock->name() : sourceBlockReference_;
}

void PhiEdge::swapReferencedValue(const ValuePtr& pOld, const ValuePtr& pNew) {
    if (sourceValue() == pOld) pSourceValue_ = pNew;
}

PhiFunctionPtr PhiFunction::create(const TarnString& name, const TypePtr& pType, const BasicBlockPtr& pBlock) {
    TARN_CHECK(pBlock, "pBlock");
    const FunctionPtr pFunction = pBlock->parentFunction();
    return create(pFunction->generateIdentifier(name, false, false), pType, pFunction);
}

PhiFunctionPtr PhiFunction::create(Identifier id, const TypePtr& pType, const FunctionPtr& pFunction) {
    TARN_CHECK(pFunction, "pFunction");
    TARN_CHECK(pType && !pType->isVoid(), "Type of a phi function must be defined and must be non-NULL");
    return makeIn<PhiFunction>(pFunction, std::move(id), pType, pFunction->parentModule());
}

void PhiFunction::addEdge(const PhiEdgePtr& pNewEdge) {
    TARN_CHECK(pNewEdge, "pNewEdge");
    edges_.push_back(pNewEdge);
}

void PhiFunction::calculateUses() {
    const ValuePtr pSelf = shared_from_this();
    for (const PhiEdgePtr& pEdge : edges_) {
        const ValuePtr pSourceValue = pEdge->sourceValue();
        TARN_CHECK(pSourceValue, "pSourceValue");
        pSourceValue->addUse(pSelf);
    }
}

void PhiFunction::swapReferencedValue(const ValuePtr& pOld, const ValuePtr& pNew) {
    for (const PhiEdgePtr& pEdge : edges_) pEdge->swapReferencedValue(pOld, pNew);
    swapUser(pOld.get(), pNew);
}

}  // namespace Tarn::DazedIdarodar::ir
