#pragma once

#include "backend_utils/SyntaxTreeWalker.h"
#include "parser/tree/NodesFwd.h"
#include "tarnir/model/VKIRConstants.h"
#include "tarnir/model/values/Instruction.h"

namespace Tarn::DazedIdarodar {
class Kernel;
class KernelData;
}  // namespace Tarn::DazedIdarodar

namespace Tarn::DazedIdarodar::ir {

class BlockSequence;
class FunctionFrame;
class MatrixType;
class ModuleGlobals;
struct Variable;

/// Turns a syntax tree into a solidified module: one global for each variable of the kernel, one function for each
/// definition. Statements that control cannot reach are left out.
///
/// The walker's callbacks hand values to each other on a stack. Each expression takes its operands from it and
/// leaves its own value there.
class FrontEndToIRConverter : public SyntaxTreeWalker {
public:
    enum SourceType : int {
        PerFrameFunctions,  ///< Also general-purpose programs.
        PerPixelFunctions,
    };

    ModulePtr generateIRFromParseTree(const SharedPtr<Kernel>& pKernel, SourceType sourceType);

    /// `pRoot` is a sequence of function definitions, each behind those that it calls.
    ModulePtr generateIRFromParseTree(const TarnString& moduleName, const TIntermNodePtr& pRoot,
                                      const SharedPtr<KernelData>& pKernelData, SourceType sourceType);

    /// Whether the parts of a conditional expression must be computed only on their own path, which makes branches
    /// of `?:`, and of `&&` or `||` when this holds of the right operand.
    static bool needsBranches(const TIntermTypedPtr& pConditional);

private:
    using Opcode = Instruction::Opcode;
    using SourceValueType = DazedIdarodar::Type;

    /// What the callers of a converted function need to know.
    struct Callee {
        FunctionPtr pFunction;
        TarnVector<VariableValuePtr> spilledGlobals;
    };

    void generateFunction(const TIntermAggregatePtr& pDefinition, const KernelData& kernelData);

    void push(ValuePtr pValue) { expressionStack_.push_back(std::move(pValue)); }
    ValuePtr pop();
    /// In the order in which they were pushed.
    ValueVector pop(std::size_t count);
    const ValuePtr& top() const;
    ValuePtr evaluate(const TIntermTypedPtr& pExpression);

    const ModulePtr& module() const;
    const BasicBlockPtr& getOrGenerateCurrentBasicBlock();
    Identifier makeUniqueIdentifier(const TarnString& root) const;
    /// Such as "_addResult%A".
    Identifier makeIdentifier(Opcode opcode, std::string_view name = VKIRConstants::suffixResultId_) const;
    InstructionPtr emit(Opcode opcode, const TypePtr& pType, ValueVector operands);
    InstructionPtr emit(Opcode opcode, const TypePtr& pType, ValueVector operands, const Identifier& id);
    /// Replaces the topmost values by the result of an instruction on them.
    void apply(Opcode opcode, const TypePtr& pType, std::size_t nOperands);

    // converter/Expressions.cpp
    void walkConstantExpression(const TIntermConstantUnionPtr& pConstant) override;
    void walkVariableExpression(const TIntermSymbolPtr& pSymbol) override;
    void walkUnaryOp(const TType& type, TOperator op) override;
    void walkLogicalNot() override;
    void walkVectorNot(TOperator op) override;
    void walkAnyOrAll(TOperator op) override;
    void walkConvert(TOperator op) override;
    void walkOpExpression(const TType& type, TOperator op) override;
    void walkComponentwiseExpression(TOperator op, const TType& type) override;
    void walkCallToIntrinsic(TOperator op, const SourceValueType& type, TarnVector<TIntermTypedPtr>& operands) override;
    void walkIndexedValue(const TIntermBinaryPtr& pIndex) override;
    void walkVectorSwizzle(const TIntermBinaryPtr& pSwizzle) override;
    void walkLogicalAndOr(const TIntermBinaryPtr& pBinary) override;
    void walkConstructScalar(const TType&) override {}
    void walkConstructVector(const TType& type, unsigned nArguments) override;
    void walkConstructMatrix(const TType& type, unsigned nArguments) override;
    ValuePtr readElement(const TIntermBinary& access, const ValuePtr& pWhole, const ValuePtr& pIndex);
    ValuePtr readComponents(const TIntermBinary& swizzle, const ValuePtr& pVector);
    ValuePtr makeSwizzleMask(const TIntermBinary& swizzle) const;
    /// Appends the scalars of a scalar, a vector or a matrix, column by column.
    void appendComponents(const ValuePtr& pValue, ValueVector& scalars);
    ValueVector makeColumns(const MatrixType& type, const ValueVector& elements);

    // converter/Calls.cpp
    void walkFunctionCall(const TIntermAggregatePtr& pCall) override;
    /// Pushes the variable's value as the argument reads it; the call stores it in the variable's home.
    const Variable& pushSymbolValueToExpressionStack(const TIntermNodePtr& pArgument);
    void spill(const Variable& variable);
    void reload(const Variable& variable);

    // converter/Images.cpp
    void walkOutCoord(const TIntermAggregatePtr& pCall) override;
    void walkSampleLinear(const TIntermAggregatePtr& pSampleCall) override;
    void walkSampleNearest(const TIntermAggregatePtr& pSampleCall) override;
    void walkPAR(const TIntermUnaryPtr& pCall) override;
    void walkDOD(const TIntermUnaryPtr& pCall) override;
    void walkConvertSamplerToImageRef(const TIntermUnaryPtr& pConversion) override;
    void walkConvertFloatVToRegion() override;
    void walkConstructRegion(const TType& type, unsigned nArguments) override;
    void walkSampleAux(Opcode sampleOpcode, const TIntermAggregatePtr& pSampleCall);
    ValuePtr imageOf(const TIntermTypedPtr& pOperand);

    // converter/Assignments.cpp
    void walkSimpleAssignment(const TIntermBinaryPtr& pAssignment) override;
    void walkOpAssignmentExpression(const TIntermBinaryPtr& pAssignment) override;
    void walkIncrementDecrement(const TIntermUnaryPtr& pUnary) override;
    void walkTargetIndices(const TIntermTyped& target);
    ValuePtr readTarget(const TIntermTyped& target, std::size_t indexSlot);
    void writeTarget(const TIntermTyped& target, std::size_t indexSlot, const ValuePtr& pValue);
    void writeElement(const TIntermBinary& access, std::size_t indexSlot, const ValuePtr& pValue);
    void writeVariable(const Variable& variable, Opcode opcode, const ValuePtr& pOperand);
    void savePendingReads(const Variable& variable);
    void savePendingReads();
    void saveRead(ValuePtr& pRead);

    // converter/Statements.cpp
    void convertStatement(const TIntermNodePtr& pStatement);
    void walkIfOrSelection(const TIntermSelectionPtr& pSelection) override;
    void walkLoop(const TIntermLoopPtr& pLoop) override;
    void walkBreakStatement() override;
    void walkContinueStatement() override;
    void walkReturnStatement(const TIntermBranchPtr& pReturn) override;
    void walkIf(const TIntermSelection& selection);
    void walkSelectionSideEffecting(const TIntermSelection& selection);
    void walkSelectionNonSideEffecting(const TIntermSelection& selection);
    BlockSequence convertStatementPart(TarnString blockName, const TIntermNodePtr& pStatement);
    BlockPtr convertExpressionPart(TarnString blockName, const TIntermTypedPtr& pExpression,
                                   const TarnString& valueName);
    BlockPtr makeConstantTest(const TarnString& blockName, bool bValue, const TarnString& valueName) const;
    void leave(Opcode opcode, ValueVector operands, const char* name);

    // Each of these is set only while its module, function or sequence is being converted.
    const ModuleGlobals* pGlobals_ = nullptr;
    FunctionFrame* pFrame_ = nullptr;
    BlockSequence* pFunctionStatements_ = nullptr;
    BlockSequence* pSequence_ = nullptr;
    TarnHashMap<TarnString, Callee> callees_;
    ValueVector expressionStack_;
    /// Whether the innermost loop has a `continue`.
    bool bLoopContinues_ = false;
    /// The branches and the loops that enclose the statement being converted.
    int nBranchesOpen_ = 0;
    int nLoopsOpen_ = 0;
    bool bPerPixel_ = false;
};

}  // namespace Tarn::DazedIdarodar::ir
