#pragma once

#include "tarnir/model/values/Value.h"

namespace Tarn::DazedIdarodar::ir {

/// A storage location: a global, a local or the storage of an argument.
class VariableValue : public Value {
public:
    static constexpr Kind kKind = Kind::Variable;
    static constexpr int kNoParseTreeId = -1;

    /// The two writable kinds have a pointer type and a loaded name.
    enum VariableMutability : std::int32_t { Read, ReadWrite, ReadWriteGlobal };

    /// The caller still has to hand the result to `Module::addGlobal`.
    static VariableValuePtr createGlobal(const TarnString& name, int parseTreeId, const TypePtr& pVarType,
                                         VariableMutability mutability, const ModulePtr& pModule);
    static VariableValuePtr createArgumentOrLocal(const TarnString& name, int parseTreeId, const TypePtr& pVarType,
                                                  VariableMutability mutability, const FunctionPtr& pFunction);

    /// The same variable with other parents, registered in neither. The function may be empty.
    VariableValuePtr cloneInto(const FunctionPtr& pFunction, const ModulePtr& pModule) const;

    /// The id of the syntax tree's symbol.
    int parseTreeId() const { return parseTreeId_; }
    VariableMutability mutability() const { return mutability_; }

    /// An image, and not the output.
    bool isInputImage() const;

    /// Whether the module fills this array global, as opposed to only reading it.
    bool isProduced() const { return bProduced_; }
    void setProduced(bool bProduced = true) { bProduced_ = bProduced; }

    /// Empty for a global.
    FunctionPtr parentFunction() const { return pParentFunction_.lock(); }

    /// The name ("_LD_x") and the type under which code refers to the variable's current value.
    const TarnString& loadedNameOfMutableVariable() const;
    const TypePtr& loadedTypeOfMutableVariable() const;

    void calculateEffectiveOperandVector(ValueVector& operands) override { operands.clear(); }

private:
    friend struct Tarn::Construct;
    VariableValue(Identifier id, int parseTreeId, const TypePtr& pType, VariableMutability mutability,
                  const FunctionPtr& pFunction, const ModulePtr& pModule);

    WeakPtr<Function> pParentFunction_;
    TarnString loadedName_;
    VariableMutability mutability_;
    int parseTreeId_;
    bool bProduced_ = false;
};

/// A formal argument of a function.
class Argument : public Value {
public:
    static constexpr Kind kKind = Kind::Argument;

    static ArgumentPtr create(const TarnString& name, const TypePtr& pType, const FunctionPtr& pFunction);

    FunctionPtr parentFunction() const { return pParentFunction_.lock(); }

private:
    friend struct Tarn::Construct;
    Argument(Identifier id, const TypePtr& pType, const FunctionPtr& pFunction);

    WeakPtr<Function> pParentFunction_;
};

}  // namespace Tarn::DazedIdarodar::ir
