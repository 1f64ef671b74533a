#pragma once

#include "tarnir/model/Forward.h"
#include "tarnir/model/Identifier.h"

namespace Tarn::DazedIdarodar::ir {

/// A function of a module. It keeps every value that was made for it alive.
class Function : public EnableSharedFromThis<Function> {
public:
    /// Makes a function without a body and adds it to the module, before all others or after them.
    static FunctionPtr create(const TarnString& name, const TypePtr& pReturnType, const TypeVector& argumentTypes,
                              const TarnVector<TarnString>& argumentNames, const ModulePtr& pModule, bool bPutFirst);
    static FunctionPtr create(const TarnString& name, const TypePtr& pReturnType, const TypeVector& argumentTypes,
                              const TarnVector<Identifier>& argumentIds, const ModulePtr& pModule, bool bPutFirst);

    const TarnString& name() const { return name_; }
    const TypePtr& returnType() const { return pReturnType_; }

    /// Throws `bad_weak_ptr` once the module is gone.
    ModulePtr parentModule() const { return ModulePtr(pParentModule_); }

    const TarnVector<ArgumentPtr>& arguments() const { return arguments_; }
    auto beginArguments() const { return arguments_.begin(); }
    auto endArguments() const { return arguments_.end(); }
    auto beginArguments() { return arguments_.begin(); }
    auto endArguments() { return arguments_.end(); }

    const BlockPtr& body() const { return pBody_; }
    void setBody(const BlockPtr& pBody) { pBody_ = pBody; }

    /// The basic block that ends a multi-block body; empty for any other body.
    BasicBlockPtr finalBlock() const;

    /// Fills `blocks` with the basic blocks reachable from the entry, in depth-first preorder.
    void calculateBasicBlockVector(BasicBlockVector& blocks) const;

    Identifier generateIdentifier(const TarnString& root, bool versioned, bool unique) {
        return scope_.generateIdentifier(root, versioned, unique);
    }

    /// Globals and constants have users in other functions too, so this recounts the whole module.
    void calculateUses();

    void performControlFlowSolidification();

    /// Converts this function alone: neither the users nor the module's profile are updated.
    void convertToSSAForm();

    void serialize(std::ostream& out, const SerializationContextPtr& pContext) const;

private:
    friend struct Tarn::Construct;
    friend class Module;
    friend class Value;

    Function(const TarnString& name, const TypePtr& pReturnType, const ModulePtr& pModule);

    void registerValue(ValuePtr pValue) { registeredValues_.push_back(std::move(pValue)); }

    Scope scope_;
    TarnString name_;
    WeakPtr<Module> pParentModule_;
    TypePtr pReturnType_;
    TarnVector<ArgumentPtr> arguments_;
    ValueVector registeredValues_;
    BlockPtr pBody_;
};

std::ostream& operator<<(std::ostream& out, const Function& function);

}  // namespace Tarn::DazedIdarodar::ir
