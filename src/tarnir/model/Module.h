#pragma once

#include <cstdint>
#include <functional>

#include "tarnir/model/Forward.h"
#include "tarnir/model/Identifier.h"

namespace Tarn::DazedIdarodar::ir {

/// One compiled unit. It owns its globals, constants and functions; they all point back to it weakly.
class Module {
public:
    static ModulePtr create(const TarnString& name);

    /// Reads a listing as `serialize` writes it with default flags. Bad text throws `InternalException`.
    static ModulePtr deserialize(std::istream& in);

    const TarnString& name() const { return name_; }

    /// The signatures of the transformations applied so far, separated by blanks.
    const TarnString& transformationProfile() const { return transformationProfile_; }
    void setTransformationProfile(const TarnString& profile) { transformationProfile_ = profile; }
    void addTransformationToProfile(const TarnString& signature);

    const TarnVector<FunctionPtr>& functions() const { return functions_; }
    auto beginFunctions() const { return functions_.begin(); }
    auto endFunctions() const { return functions_.end(); }
    auto beginFunctions() { return functions_.begin(); }
    auto endFunctions() { return functions_.end(); }

    const TarnVector<VariableValuePtr>& globals() const { return globals_; }
    auto beginGlobals() const { return globals_.begin(); }
    auto endGlobals() const { return globals_.end(); }
    auto beginGlobals() { return globals_.begin(); }
    auto endGlobals() { return globals_.end(); }
    void addGlobal(const VariableValuePtr& pGlobal);
    void setGlobals(const TarnVector<VariableValuePtr>& globals) { globals_ = globals; }

    /// The first of that name, or an empty pointer. Scope and version play no part.
    VariableValuePtr lookupGlobal(const TarnString& name) const;
    FunctionPtr findFunction(const TarnString& name) const;

    /// The first image global that is not an output, or an empty pointer.
    VariableValuePtr firstInputImage() const;

    Identifier generateIdentifier(const TarnString& root) { return scope_.generateIdentifier(root, false, false); }

    /// Rebuilds the list of users of every value.
    void calculateUses();
    /// The same, with `countFunction` called for each function in turn, in place of counting the users that the
    /// operations of its body give, once every list is empty.
    void calculateUses(const std::function<void(const Function&)>& countFunction);
    /// How often `calculateUses` has run: a change says that every list of users was rebuilt in between.
    std::uint64_t usesCalculated() const { return nUsesCalculated_; }

    /// Clears the marks of the globals and of all reachable operations.
    void clearValueMarks();

    /// Turns every function's structure into a control-flow graph and records "SCF".
    void performControlFlowSolidification();

    /// Versions the globals, converts every function, recounts the users and records "INTOSSA".
    void convertToSSAForm();

    bool verifyInstructionOrderRestrictions() const { return true; }

    void serialize(std::ostream& out, const SerializationContextPtr& pContext) const;

private:
    friend struct Tarn::Construct;
    friend class Function;
    friend class Value;

    explicit Module(const TarnString& name) : name_(name), scope_(name) {}

    void addFunction(const FunctionPtr& pFunction, bool bPutFirst);
    void registerValue(ValuePtr pValue) { registeredValues_.push_back(std::move(pValue)); }

    TarnString name_;
    TarnString transformationProfile_;
    Scope scope_;
    TarnVector<FunctionPtr> functions_;
    TarnVector<VariableValuePtr> globals_;
    ValueVector registeredValues_;
    std::uint64_t nUsesCalculated_ = 0;
};

std::ostream& operator<<(std::ostream& out, const Module& module);

}  // namespace Tarn::DazedIdarodar::ir
