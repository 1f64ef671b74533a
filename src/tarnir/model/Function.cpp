/*
 * Builds functions and enters them in their module, and hands work on a whole function to its body
 * or its module. Arguments are made from the shared pointer to the function, so they are added
 * after construction, not in the constructor. A function starts without a body, and the queries
 * and solidification here accept that.
 */
#include "tarnir/model/Function.h"

#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {

Function::Function(const TarnString& name, const TypePtr& pReturnType, const ModulePtr& pModule)
    : scope_(name), name_(name), pParentModule_(pModule), pReturnType_(pReturnType) {
    TARN_CHECK(pModule, "Parent module pointer cannot be NULL");
    TARN_CHECK(pReturnType, "Return type cannot be a NULL pointer.  It can be a VoidType object, however.");
}

FunctionPtr Function::create(const TarnString& name, const TypePtr& pReturnType, const TypeVector& argumentTypes,
                             const TarnVector<TarnString>& argumentNames, const ModulePtr& pModule, bool bPutFirst) {
    const FunctionPtr pFunction = makeShared<Function>(name, pReturnType, pModule);
    TARN_CHECK(argumentTypes.size() == argumentNames.size(), "Mismatched number of argument types and argument names");
    for (std::size_t i = 0; i < argumentTypes.size(); ++i) {
        TARN_CHECK(!isa<VoidType>(argumentTypes[i]), "Cannot have a void argument type");
        pFunction->arguments_.push_back(Argument::create(argumentNames[i], argumentTypes[i], pFunction));
    }
    // The module lists the function only once every argument has passed its check and is in place.
    pModule->addFunction(pFunction, bPutFirst);
    return pFunction;
}

FunctionPtr Function::create(const TarnString& name, const TypePtr& pReturnType, const TypeVector& argumentTypes,
                             const TarnVector<Identifier>& argumentIds, const ModulePtr& pModule, bool bPutFirst) {
    TarnVector<TarnString> names;
    for (const Identifier& id : argumentIds) names.push_back(id.name());
    const FunctionPtr pFunction = create(name, pReturnType, argumentTypes, names, pModule, bPutFirst);
    // The other overload has matched the number of names to the types, so the index stays in
    // range. It knew only the bare names; this puts back each scope and version.
    for (std::size_t i = 0; i < argumentIds.size(); ++i) pFunction->arguments_[i]->setId(argumentIds[i]);
    return pFunction;
}

BasicBlockPtr Function::finalBlock() const {
    const MultiBlock* pSequence = as<MultiBlock>(pBody_);
    // The casts accept null, so a missing body, a body of another kind and a final block that is
    // not basic all give an empty pointer.
    return pSequence ? asShared<BasicBlock>(pSequence->finalBlock()) : nullptr;
}

void Function::calculateBasicBlockVector(BasicBlockVector& blocks) const {
    // Clearing first lets a caller reuse one vector for several functions, as the module does when
    // it clears marks.
    blocks.clear();
    if (!pBody_) return;
    if (const BasicBlockPtr pEntry = pBody_->firstBasicBlock()) pEntry->calculateBasicBlockVector(blocks);
}

void Function::calculateUses() {
    parentModule()->calculateUses();
}

void Function::performControlFlowSolidification() {
    if (pBody_) pBody_->performControlFlowSolidification(nullptr);
}

}  // namespace Tarn::DazedIdarodar::ir
