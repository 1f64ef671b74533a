#include "tarnir/model/values/SpecialValues.h"

#include "platform/core/Exceptions.h"
#include "tarnir/model/Function.h"
#include "tarnir/model/VKIRConstants.h"
#include "tarnir/model/blocks/BasicBlock.h"
#include "tarnir/model/types/Type.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

void requireFunctionAndType(const FunctionPtr& pContainingFunction, const TypePtr& pType) {
    TARN_CHECK(pContainingFunction, "pContainingFunction");
    TARN_CHECK(pType, "pType");
}

Identifier plainId(const TarnString& root, const FunctionPtr& pFunction) {
    return pFunction->generateIdentifier(root, false, false);
}

}  // namespace

DeadValue::DeadValue(const TypePtr& pType, const FunctionPtr& pContainingFunction)
    : Value(kKind, Identifier(VKIRConstants::deadValueName_, VKIRConstants::deadValueName_), pType,
            pContainingFunction->parentModule()) {}

SharedPtr<DeadValue> DeadValue::create(const TypePtr& pType, const FunctionPtr& pContainingFunction) {
    requireFunctionAndType(pContainingFunction, pType);
    return makeIn<DeadValue>(pContainingFunction, pType, pContainingFunction);
}

UnresolvedValue::UnresolvedValue(Identifier id, const TypePtr& pType, const FunctionPtr& pContainingFunction)
    : Value(kKind, std::move(id), pType, pContainingFunction->parentModule()),
      pContainingFunction_(pContainingFunction) {}

SharedPtr<UnresolvedValue> UnresolvedValue::create(const Identifier& id, const TypePtr& pType,
                                                   const FunctionPtr& pContainingFunction) {
    requireFunctionAndType(pContainingFunction, pType);
    return makeIn<UnresolvedValue>(pContainingFunction, id, pType, pContainingFunction);
}

SharedPtr<UnresolvedValue> UnresolvedValue::create(const TarnString& baseName, const TypePtr& pType,
                                                   const FunctionPtr& pContainingFunction) {
    requireFunctionAndType(pContainingFunction, pType);
    TARN_CHECK(!baseName.empty(), "baseName != \"\"");
    return makeIn<UnresolvedValue>(pContainingFunction, plainId(baseName, pContainingFunction), pType,
                                   pContainingFunction);
}

FunctionPointerValue::FunctionPointerValue(const FunctionPtr& pTargetFunction, const FunctionPtr& pContainingFunction)
    : Value(kKind, plainId(VKIRConstants::prefixFunctionPointerId_ + pTargetFunction->name(), pContainingFunction),
            VoidType::create(), pContainingFunction->parentModule()),
      pTargetFunction_(pTargetFunction) {}

SharedPtr<FunctionPointerValue> FunctionPointerValue::create(const FunctionPtr& pTargetFunctionPointer,
                                                             const FunctionPtr& pContainingFunction) {
    TARN_CHECK(pTargetFunctionPointer, "pTargetFunctionPointer");
    TARN_CHECK(pContainingFunction, "pContainingFunction && pContainingFunction->parentModule()");
    return makeIn<FunctionPointerValue>(pContainingFunction, pTargetFunctionPointer, pContainingFunction);
}

BasicBlockValue::BasicBlockValue(const BasicBlockPtr& pTargetBlock, const TarnString& targetBlockName,
                                 const FunctionPtr& pContainingFunction)
    : Value(kKind, plainId(VKIRConstants::anonBasicBlockValueIdRoot_, pContainingFunction), VoidType::create(),
            pContainingFunction->parentModule()),
      pTargetBlock_(pTargetBlock),
      targetBlockName_(targetBlockName) {}

SharedPtr<BasicBlockValue> BasicBlockValue::create(const BasicBlockPtr& pTargetBlock, const TarnString& targetBlockName,
                                                   const FunctionPtr& pContainingFunction) {
    TARN_CHECK(pContainingFunction, "pContainingFunction");
    TARN_CHECK(!targetBlockName.empty(), "targetBlockName != TarnString()");
    return makeIn<BasicBlockValue>(pContainingFunction, pTargetBlock, targetBlockName, pContainingFunction);
}

BasicBlockPtr BasicBlockValue::targetBlock() const {
    TARN_CHECK(isValueBoundToBlock(), "isValueBoundToBlock()");
    return pTargetBlock_.lock();
}

const TarnString& BasicBlockValue::targetBlockName() const {
    const BasicBlockPtr pBlock = pTargetBlock_.lock();
    return pBlock ? pBlock->name() : targetBlockName_;
}

TypeValue::TypeValue(const TypePtr& pType, const FunctionPtr& pContainingFunction)
    : Value(kKind, plainId(VKIRConstants::anonTypeValueIdRoot_, pContainingFunction), pType,
            pContainingFunction->parentModule()),
      pContainingFunction_(pContainingFunction) {}

SharedPtr<TypeValue> TypeValue::create(const TypePtr& pType, const FunctionPtr& pContainingFunction) {
    requireFunctionAndType(pContainingFunction, pType);
    return makeIn<TypeValue>(pContainingFunction, pType, pContainingFunction);
}

}  // namespace Tarn::DazedIdarodar::ir
