#pragma once

#include <iosfwd>
#include <string_view>

#include "backend_utils/ParameterData.h"
#include "common/ErrorWarningInfo.h"
#include "common/TType.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

class FunctionData;
class TVariable;

/// The analysis of a whole kernel or general-purpose program: its variables, a `FunctionData` for each function, and
/// the diagnostics found on the way. Made empty in a shared pointer, then filled by one call of `construct`.
class KernelData : public EnableSharedFromThis<KernelData> {
public:
    /// A library's functions are analysed as a kernel's are, but there is no kernel as a whole to check.
    enum CodeSource { CODE_SOURCE_KERNEL, CODE_SOURCE_GENERAL_PURPOSE, CODE_SOURCE_LIBRARY };

    /// One parameter, dependent, input or output of the symbol table.
    struct GlobalData {
        TarnString name;
        TQualifier qualifier;
        TType type;
        int id;
        TSourceLoc loc;  ///< where the source declares it
    };

    using FunctionList = TarnVector<SharedPtr<FunctionData>>;

    /// Analyses a tree fresh from the parser. A kernel is also checked as a whole. The root's function definitions are
    /// put in callee-first order.
    void construct(const TarnMap<TarnString, SharedPtr<TVariable>>& globalVariables, const TIntermNodePtr& pRoot,
                   CodeSource codeSource);

    /// Analyses a rewritten tree over prepared records, which are shared, and stored in reverse order.
    void construct(ParameterDataList internalMutablePerPixelVariables, ParameterDataList globals,
                   ParameterDataList dependents, ParameterDataList outputs, const TIntermNodePtr& pRoot,
                   TarnString name);

    /// A new, nameless analysis of a deep copy of the tree.
    SharedPtr<KernelData> clone() const;

    const TarnString& name() const { return name_; }
    CodeSource codeSource() const { return codeSource_; }
    const TIntermNodePtr& pRoot() const { return pRoot_; }
    const Diagnostics& errorsAndWarnings() const { return errorsAndWarnings_; }

    /// Whether each output pixel depends only on the input pixels at its own position.
    bool pointWise() const { return bSamplesAtOutCoord_ && !bNotPointWise_; }

    /// In the order of the tree: every function after those it calls.
    const FunctionList& functions() const { return functions_; }
    /// The parameters and input images.
    const ParameterDataList& globals() const { return globals_.records(); }
    const ParameterDataList& dependents() const { return dependents_.records(); }
    const ParameterDataList& outputs() const { return outputs_.records(); }
    /// Values that functions use without declaring them: the output coordinate.
    const ParameterDataList& intrinsicGlobals() const { return intrinsicGlobals_.records(); }
    const ParameterDataList& initializedDependents() const { return initializedDependents_.records(); }
    /// Globals that per-pixel code may write. Only rewrites of the tree introduce them.
    const ParameterDataList& internalMutablePerPixelVariables() const {
        return internalMutablePerPixelVariables_.records();
    }

    auto beginFunctions() const { return functions_.begin(); }
    auto endFunctions() const { return functions_.end(); }
    auto beginGlobals() const { return globals().begin(); }
    auto endGlobals() const { return globals().end(); }
    auto beginDependents() const { return dependents().begin(); }
    auto endDependents() const { return dependents().end(); }
    auto beginOutputs() const { return outputs().begin(); }
    auto endOutputs() const { return outputs().end(); }
    auto beginIntrinsicGlobals() const { return intrinsicGlobals().begin(); }
    auto endIntrinsicGlobals() const { return intrinsicGlobals().end(); }
    auto beginInitializedDependents() const { return initializedDependents().begin(); }
    auto endInitializedDependents() const { return initializedDependents().end(); }
    auto beginInternalMutablePerPixelVariables() const { return internalMutablePerPixelVariables().begin(); }
    auto endInternalMutablePerPixelVariables() const { return internalMutablePerPixelVariables().end(); }

    // Each of these gives null when there is no such name.
    ParameterDataPtr findGlobal(std::string_view name) const { return globals_.find(name); }
    ParameterDataPtr findDependent(std::string_view name) const { return dependents_.find(name); }
    ParameterDataPtr findOutput(std::string_view name) const { return outputs_.find(name); }
    ParameterDataPtr findIntrinsicGlobal(std::string_view name) const { return intrinsicGlobals_.find(name); }
    ParameterDataPtr findInitializedDependent(std::string_view name) const;
    ParameterDataPtr findMutablePerPixelVariable(std::string_view name) const;
    /// The function with this identifier, or else the first with this plain name.
    SharedPtr<FunctionData> findFunction(const TarnString& name) const;

    /// The position of an input among the images of `globals`.
    unsigned inputImageIndex(std::string_view name) const;
    unsigned inputImageCount() const { return inputImageCount_; }

    void addInternalMutablePerPixelVariable(const ParameterDataPtr& pVariable);
    void coalesceFunctionParametersFromCallGraph();

private:
    friend class FunctionData;

    void constructFromGlobalData(const TIntermNodePtr& pRoot, CodeSource codeSource);
    void constructFromLists(ParameterDataList internalMutablePerPixelVariables, const ParameterDataList& globals,
                            const ParameterDataList& dependents, const ParameterDataList& outputs,
                            const TIntermNodePtr& pRoot);
    void addGlobal(const ParameterDataPtr& pGlobal);
    void buildFunctionData();
    void addFunction(const TIntermAggregatePtr& pDefinition);
    /// Whether the function is one of an imported library's, in a kernel.
    bool isImported(const FunctionData& function) const;
    void addFindingsOf(const FunctionData& function);

    void checkGlobals();
    void checkDependentAssignment();
    void report(InfoType type, TarnString message, TSourceLoc loc = {});

    TarnString name_;
    TIntermNodePtr pRoot_;
    FunctionList functions_;
    TarnHashMap<TarnString, SharedPtr<FunctionData>> functionsByIdentifier_;
    /// The signatures of all the definitions, analysed yet or not.
    TarnHashSet<TarnString> definedFunctions_;
    NamedParameterDataList intrinsicGlobals_;
    NamedParameterDataList globals_;
    NamedParameterDataList dependents_;
    NamedParameterDataList outputs_;
    NamedParameterDataList internalMutablePerPixelVariables_;
    NamedParameterDataList initializedDependents_;
    Diagnostics errorsAndWarnings_;
    unsigned inputImageCount_ = 0;
    bool bSamplesAtOutCoord_ = false;
    // Final: one sample taken elsewhere, in any function, makes the whole kernel general.
    bool bNotPointWise_ = false;

    // What `clone` needs to repeat the construction.
    TarnVector<GlobalData> globalData_;
    bool bConstructedFromLists_ = false;
    CodeSource codeSource_ = CODE_SOURCE_KERNEL;
};

std::ostream& operator<<(std::ostream& out, const KernelData& kernelData);

}  // namespace Tarn::DazedIdarodar
