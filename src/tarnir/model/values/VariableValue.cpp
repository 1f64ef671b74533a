#include "tarnir/model/values/VariableValue.h"

#include "platform/core/Exceptions.h"
#include "tarnir/model/Function.h"
#include "tarnir/model/Module.h"
#include "tarnir/model/VKIRConstants.h"
#include "tarnir/model/types/Type.h"

namespace Tarn::DazedIdarodar::ir {

VariableValue::VariableValue(Identifier id, int parseTreeId, const TypePtr& pType, VariableMutability mutability,
                             const FunctionPtr& pFunction, const ModulePtr& pModule)
    : Value(kKind, std::move(id), pType, pModule),
      pParentFunction_(pFunction),
      mutability_(mutability),
      parseTreeId_(parseTreeId) {
    if (mutability == Read) return;
    TARN_CHECK(pType->isPointer(), "pVarType->isPointer()");
    loadedName_ = (pFunction ? VKIRConstants::loadedPrefix_ : VKIRConstants::prefixLoadedValueId_) + this->id().name();
}

VariableValuePtr VariableValue::createGlobal(const TarnString& name, int parseTreeId, const TypePtr& pVarType,
                                             VariableMutability mutability, const ModulePtr& pModule) {
    TARN_CHECK(pVarType && pModule, "pVarType && pModule");
    return makeIn<VariableValue>(pModule, pModule->generateIdentifier(name), parseTreeId, pVarType, mutability, nullptr,
                                 pModule);
}

VariableValuePtr VariableValue::createArgumentOrLocal(const TarnString& name, int parseTreeId, const TypePtr& pVarType,
                                                      VariableMutability mutability, const FunctionPtr& pFunction) {
    TARN_CHECK(pVarType && pFunction, "pVarType && pFunction");
    return makeIn<VariableValue>(pFunction, pFunction->generateIdentifier(name, false, false), parseTreeId, pVarType,
                                 mutability, pFunction, pFunction->parentModule());
}

VariableValuePtr VariableValue::cloneInto(const FunctionPtr& pFunction, const ModulePtr& pModule) const {
    const auto pClone = makeShared<VariableValue>(id(), parseTreeId_, type(), mutability_, pFunction, pModule);
    pClone->loadedName_ = loadedName_;
    pClone->bProduced_ = bProduced_;
    return pClone;
}

bool VariableValue::isInputImage() const {
    return type()->isImage() && !id().name().starts_with(VKIRConstants::imagePrefix_);
}

const TarnString& VariableValue::loadedNameOfMutableVariable() const {
    TARN_CHECK(mutability_ != Read, "mutability_ != VariableValue::Read");
    return loadedName_;
}

const TypePtr& VariableValue::loadedTypeOfMutableVariable() const {
    TARN_CHECK(mutability_ != Read, "mutability_ != VariableValue::Read");
    return as<PointerType>(type())->targetType();
}

Argument::Argument(Identifier id, const TypePtr& pType, const FunctionPtr& pFunction)
    : Value(kKind, std::move(id), pType, pFunction->parentModule()), pParentFunction_(pFunction) {}

ArgumentPtr Argument::create(const TarnString& name, const TypePtr& pType, const FunctionPtr& pFunction) {
    TARN_CHECK(pFunction && pType, "pFunction && pType");
    return makeIn<Argument>(pFunction, pFunction->generateIdentifier(name, false, false), pType, pFunction);
}

}  // namespace Tarn::DazedIdarodar::ir
