#pragma once

#include <iosfwd>
#include <string_view>

#include "backend_utils/ParameterData.h"
#include "backend_utils/SyntaxTreeWalker.h"
#include "common/ErrorWarningInfo.h"

namespace Tarn::DazedIdarodar {

class KernelData;

/// The analysis of one function definition: its parameters and locals, the kernel's variables and images that it
/// touches, and the functions it calls. Made and owned by a `KernelData`.
class FunctionData final : public SyntaxTreeWalker, public EnableSharedFromThis<FunctionData> {
public:
    /// Fills the record. Every function that the definition calls must be in `pKernelData` already.
    void analyzeFunctionDefinition(const SharedPtr<KernelData>& pKernelData, const TIntermAggregatePtr& pDefinition);

    const TarnString& name() const { return name_; }
    /// The signature, made fit to be a name.
    const TarnString& identifier() const { return identifier_; }
    /// Void when the result travels through a hidden out parameter.
    const Type& returnType() const { return returnType_; }
    void setReturnType(const Type& type) { returnType_ = type; }
    /// Whether this function, or one that it calls, asks for the output coordinate.
    bool callsOutCoord() const { return bCallsOutCoord_; }
    const Diagnostics& errorsAndWarnings() const { return errorsAndWarnings_; }

    /// The hidden result, the declared parameters, then the hidden ones that the body needs.
    const ParameterDataList& parameters() const { return parameters_; }
    /// By symbol id.
    const TarnMap<int, ParameterDataPtr>& localVariables() const { return localVariables_; }
    /// The kernel inputs and the image parameters that this function samples, itself or through its calls.
    const ParameterDataList& sampledImages() const { return sampledImages_; }
    const ParameterDataList& coalescedParameters() const { return coalescedParameters_; }

    // Each of these gives null when there is no match. Parameters are found under their aliased names too.
    ParameterDataPtr findParameter(std::string_view name) const;
    ParameterDataPtr findReassignedParameter(std::string_view name) const;
    ParameterDataPtr findLocal(int id) const;
    ParameterDataPtr findIntrinsicGlobalUsed(std::string_view name) const;
    /// Finds kernel inputs only: a parameter that happens to share an input's name is another image.
    ParameterDataPtr findSampledImage(std::string_view name) const;
    ParameterDataPtr findPixelExtentImage(std::string_view name) const;
    ParameterDataPtr findPARImage(std::string_view name) const;

    // These look at this function and at all that it calls, however indirectly.
    bool assignsDependent(const ParameterDataPtr& pDependent) const;
    bool usesDependent(const ParameterDataPtr& pDependent) const;
    bool usesGlobalVariable(const ParameterDataPtr& pGlobal) const;
    bool usesIntrinsicGlobal(const ParameterDataPtr& pGlobal) const;
    bool usesOutputPixel(const ParameterDataPtr& pOutput) const;
    bool usesOutputPixelForPAROps(const ParameterDataPtr& pOutput) const;
    void collectDependentsAssigned(ParameterDataSet& result) const;
    void collectOutputPixelsUsed(ParameterDataSet& result) const;
    void collectMutablePerPixelVariablesUsed(ParameterDataSet& result) const;
    /// Unlike the other three, adds to what `result` holds.
    void collectMutablePerPixelVariablesAssigned(ParameterDataSet& result) const;

    /// Works out `coalescedParameters`: everything that a call of this function reads or writes.
    void coalesceParametersFromCallGraph();

    friend std::ostream& operator<<(std::ostream& out, const FunctionData& function);

private:
    friend class KernelData;

    /// The kernel's variables that some code touches.
    struct Uses {
        UniqueParameterDataList intrinsicGlobals;
        UniqueParameterDataList dependentsUsed;
        UniqueParameterDataList dependentsAssigned;
        UniqueParameterDataList globalVariables;
        UniqueParameterDataList outputPixels;
        UniqueParameterDataList outputPixelsForPAROps;
        UniqueParameterDataList mutablesUsed;
        UniqueParameterDataList mutablesAssigned;

        void add(const Uses& other);
    };

    // The record: FunctionData.cpp.
    SharedPtr<KernelData> kernelData() const;
    bool isNeededOrChanged() const;
    bool isRegionFunction() const;
    bool isPerFrameFunction() const;
    void report(InfoType type, const TIntermNode& node, TarnString message);

    // Variables, statements and calls: FunctionWalk.cpp.
    bool hasDirectReturnValue(const TType& type) const;
    void walkParameters(const TIntermAggregatePtr& pParameters);
    void addHiddenParameter(const char* name, const Type& type, int id,
                            ParameterData::ParameterQualifier qualifier = ParameterData::QUALIFIER_IN);
    void useDependent(const TIntermSymbol& symbol);
    void useKernelVariable(const TIntermSymbol& symbol);
    void walkAs(bool bTarget, const TIntermTypedPtr& pExpression);
    void walkAssignment(TIntermBinary& assignment);
    void walkIndented(const TIntermNodePtr& pStatement);
    void walkClause(std::string_view keyword, const TIntermTypedPtr& pExpression);
    SharedPtr<FunctionData> resolveCallee(const TIntermAggregatePtr& pCall);
    void addFunctionCalled(const SharedPtr<FunctionData>& pCallee);
    void bindCallArguments(const FunctionData& callee, TIntermAggregate& call);

    void walkCallToIntrinsic(TOperator op, const Type& type, TarnVector<TIntermTypedPtr>& operands) override;
    void walkConstantExpression(const TIntermConstantUnionPtr& pConstant) override;
    void walkConvertSamplerToImageRef(const TIntermUnaryPtr& pConversion) override;
    void walkFunctionCall(const TIntermAggregatePtr& pCall) override;
    void walkIfOrSelection(const TIntermSelectionPtr& pSelection) override;
    void walkIncrementDecrement(const TIntermUnaryPtr& pUnary) override;
    void walkIndexedValue(const TIntermBinaryPtr& pIndex) override;
    void walkLoop(const TIntermLoopPtr& pLoop) override;
    void walkOpAssignmentExpression(const TIntermBinaryPtr& pAssignment) override;
    void walkReturnStatement(const TIntermBranchPtr& pReturn) override;
    void walkSimpleAssignment(const TIntermBinaryPtr& pAssignment) override;
    void walkVariableExpression(const TIntermSymbolPtr& pSymbol) override;
    void walkVectorSwizzle(const TIntermBinaryPtr& pSwizzle) override;

    // Sampling and the other image functions: FunctionImages.cpp.
    void walkSample(TIntermAggregate& call, ParameterData::SamplerType filter);
    void walkSampleCoordinate(const TIntermTypedPtr& pCoordinate);
    void recordSampledImage(const TIntermNode& image, ParameterData::SamplerType filter, bool bAwayFromOutCoord);
    ParameterDataPtr findImage(const TIntermSymbol& image);
    void recordPixelGeometryUse(const TIntermSymbol& image, ParameterDataList& perPixelUses);

    void walkDOD(const TIntermUnaryPtr& pCall) override;
    void walkOutCoord(const TIntermAggregatePtr& pCall) override;
    void walkPAR(const TIntermUnaryPtr& pCall) override;
    void walkSampleLinear(const TIntermAggregatePtr& pSampleCall) override;
    void walkSampleNearest(const TIntermAggregatePtr& pSampleCall) override;

    // Nothing to record beyond the operands.
    void walkAnyOrAll(TOperator) override {}
    void walkBreakStatement() override {}
    void walkComponentwiseExpression(TOperator, const TType&) override {}
    void walkConstructMatrix(const TType&, unsigned) override {}
    void walkConstructRegion(const TType&, unsigned) override {}
    void walkConstructScalar(const TType&) override {}
    void walkConstructVector(const TType&, unsigned) override {}
    void walkContinueStatement() override {}
    void walkConvert(TOperator) override {}
    void walkConvertFloatVToRegion() override {}
    void walkLogicalNot() override {}
    void walkOpExpression(const TType&, TOperator) override {}
    void walkUnaryOp(const TType&, TOperator) override {}
    void walkVectorNot(TOperator) override {}

    WeakPtr<KernelData> pKernelData_;
    TarnString name_;
    TarnString identifier_;
    Type returnType_{Type::UNKNOWN};
    ParameterDataList parameters_;
    ParameterDataList reassignedParameters_;
    ParameterDataList coalescedParameters_;
    TarnMap<int, ParameterDataPtr> localVariables_;
    Uses own_;
    /// With those of all the callees, which are complete by the time they are called.
    Uses reachable_;
    ParameterDataList sampledImages_;
    ParameterDataList pixelExtentImagesUsed_;
    ParameterDataList parImagesUsed_;
    // Owning these would make a long chain of calls a deep chain of destructors.
    TarnVector<WeakPtr<FunctionData>> functionsCalled_;
    Diagnostics errorsAndWarnings_;
    bool bCallsOutCoord_ = false;
    bool bInReturnExpression_ = false;
};

}  // namespace Tarn::DazedIdarodar
