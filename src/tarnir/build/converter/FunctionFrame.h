#pragma once

#include "tarnir/model/Identifier.h"
#include "tarnir/model/values/VariableValue.h"

namespace Tarn::DazedIdarodar {
class FunctionData;
class ParameterData;
class TIntermSymbol;
}  // namespace Tarn::DazedIdarodar

namespace Tarn::DazedIdarodar::ir {

class ModuleGlobals;

/// A variable as one function sees it.
struct Variable {
    VariableValuePtr pRecord;
    /// The allocation, the argument or the global. It is a pointer if the variable has storage.
    ValuePtr pHome;

    /// True of all but read-only globals and the parameters that are passed by value.
    bool hasStorage() const { return pRecord->mutability() != VariableValue::Read; }
    bool isReadOnlyGlobal() const { return pHome == pRecord && !hasStorage(); }

    /// The name that every definition of the variable's value bears.
    const TarnString& valueName() const {
        return hasStorage() ? pRecord->loadedNameOfMutableVariable() : pRecord->id().name();
    }
};

/// A function under construction: its signature, its variables, and the entry and exit blocks around its statements.
///
/// A variable with storage is loaded once, in the entry block, and stored once, in the exit block, if anyone outside
/// can see it. In between it is only a name: a write is an instruction of that name, and a read is an unresolved
/// value, which SSA construction binds later.
class FunctionFrame {
public:
    /// Appends the function to the module.
    FunctionFrame(const TarnString& name, const FunctionData& data, const ModuleGlobals& globals);

    const FunctionPtr& function() const { return pFunction_; }

    TarnString makeBlockName(const TarnString& root);

    /// Locals and globals join the function at their first use.
    const Variable& lookupSymbol(const TIntermSymbol& symbol);
    const Variable& lookupGlobal(const VariableValuePtr& pGlobal);
    /// Storage of its own for a value of the variable, such as an argument that a call must not share.
    Variable allocateCopy(const Variable& variable);

    /// Holds the result of a function that has one.
    const Variable& returnVariable() const { return returnVariable_; }

    /// The variable's value at the instruction that will take the result as an operand.
    ValuePtr getInteriorValue(const Variable& variable) const;

    /// Completes the exit block and gives the function its body. The statements may be null.
    void finish(const BlockPtr& pStatements);

    /// The writable globals that the function loads and stores, ordered by name.
    TarnVector<VariableValuePtr> spilledGlobals() const;

private:
    void createFunction(const TarnString& name, const FunctionData& data,
                        const TarnVector<const ParameterData*>& parameters);
    void addParameter(const TarnString& sourceName, int id, const ArgumentPtr& pArgument);
    Variable allocate(const TarnString& sourceName, int id, const TypePtr& pType);
    void load(const Variable& variable) const;
    TarnString claimName(const TarnString& sourceName);

    const ModuleGlobals& moduleGlobals_;
    FunctionPtr pFunction_;
    BasicBlockPtr pEntryBasicBlock_;
    BasicBlockPtr pExitBasicBlock_;
    Scope nameScope_;
    TarnHashSet<TarnString> claimedNames_;

    Variable returnVariable_;
    TarnHashMap<TarnString, Variable> parameters_;  ///< By their names in the source.
    TarnHashMap<int, Variable> locals_;
    TarnHashMap<const VariableValue*, Variable> globals_;
    /// What the exit block stores: out parameters, then writable globals in the order of their first uses.
    TarnVector<Variable> results_;
};

}  // namespace Tarn::DazedIdarodar::ir
