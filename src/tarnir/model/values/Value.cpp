#include "tarnir/model/values/Value.h"

#include "platform/core/Exceptions.h"
#include "tarnir/model/Function.h"
#include "tarnir/model/Module.h"
#include "tarnir/model/types/Range.h"

namespace Tarn::DazedIdarodar::ir {

Value::Value(Kind kind, Identifier id, TypePtr pType, const ModulePtr& pModule)
    : kind_(kind), id_(std::move(id)), pType_(std::move(pType)), pParentModule_(pModule) {}

Value::Value(const Value& other)
    : EnableSharedFromThis<Value>(),
      kind_(other.kind_),
      id_(other.id_),
      pType_(other.pType_),
      pParentModule_(other.pParentModule_) {}

void Value::setRange(const RangePtr& pRange) {
    TARN_CHECK(!pRange || *pRange->type() == *pType_, "!pRange || (*pRange->type() == *pType_)");
    pRange_ = pRange;
}

void Value::addUse(const ValuePtr& pUser) {
    TARN_CHECK(pUser, "pUser");
    uses_.emplace_back(pUser);
}

void Value::calculateEffectiveOperandVector(ValueVector&) {
    TARN_FAIL("Derived classes should always provide a calculateEffectiveOperandVector when necesary");
}

void Value::calculateUses() {
    TARN_FAIL(
        "Derived classes should always provide a calculateUses when necessary.  If it's getting here, then there is a "
        "way to calculate uses which was unforseen");
}

void Value::swapReferencedValue(const ValuePtr&, const ValuePtr&) {}

void Value::swapUser(const Value* pOld, const ValuePtr& pNew) {
    for (WeakPtr<Value>& pUser : uses_) {
        if (ValuePtr(pUser).get() == pOld) pUser = pNew;
    }
}

void Value::registerValueInFunction(const FunctionPtr& pFunction) {
    TARN_CHECK(pFunction, "pFunction");
    pFunction->registerValue(shared_from_this());
}

void Value::registerValueInModule(const ModulePtr& pModule) {
    TARN_CHECK(pModule, "pModule");
    pModule->registerValue(shared_from_this());
}

}  // namespace Tarn::DazedIdarodar::ir
