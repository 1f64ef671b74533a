#pragma once

#include <string_view>

#include "common/TOperator.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

class ParameterData;
class TType;
class Type;
class constUnion;

/// Walks a syntax tree in terms of the language's constructs rather than its node classes: every statement and
/// expression reaches exactly one of the virtual operations.
class SyntaxTreeWalker {
public:
    virtual ~SyntaxTreeWalker() = default;

    /// Turns a transcript of the walk, written to standard output, on or off.
    void setDebugPrintFlag(bool bDebugPrint) { bDebugPrint_ = bDebugPrint; }

    /// Whether `op` is a built-in function that is reported through `walkCallToIntrinsic` or a sampling operation.
    static bool isIntrinsicOperator(TOperator op);
    static bool isComponentwiseIntrinsic(TOperator op);

    /// Whether `name` is a function that the host calls, other than evaluatePixel.
    static bool isExternalFunction(std::string_view name);
    /// The same, with evaluatePixel.
    static bool isEntryPoint(std::string_view name);

    /// The name that tells the function of a call or definition apart from its overloads. Entry points keep their
    /// plain names.
    static TarnString getFunctionIdentifier(const TIntermAggregatePtr& pFunction);

protected:
    // Called after the walker has walked the operands, from left to right.
    virtual void walkAnyOrAll(TOperator op) = 0;
    virtual void walkComponentwiseExpression(TOperator op, const TType& type) = 0;
    virtual void walkConstructMatrix(const TType& type, unsigned nArguments) = 0;
    virtual void walkConstructRegion(const TType& type, unsigned nArguments) = 0;
    virtual void walkConstructScalar(const TType& type) = 0;
    virtual void walkConstructVector(const TType& type, unsigned nArguments) = 0;
    virtual void walkConvert(TOperator op) = 0;
    virtual void walkConvertFloatVToRegion() = 0;
    virtual void walkLogicalNot() = 0;
    virtual void walkOpExpression(const TType& type, TOperator op) = 0;
    virtual void walkOutCoord(const TIntermAggregatePtr& pCall) = 0;
    virtual void walkUnaryOp(const TType& type, TOperator op) = 0;
    virtual void walkVectorNot(TOperator op) = 0;

    // These walk the node's children themselves.
    virtual void walkCallToIntrinsic(TOperator op, const Type& type, TarnVector<TIntermTypedPtr>& operands) = 0;
    virtual void walkConvertSamplerToImageRef(const TIntermUnaryPtr& pConversion) = 0;
    virtual void walkDOD(const TIntermUnaryPtr& pCall) = 0;
    virtual void walkFunctionCall(const TIntermAggregatePtr& pCall) = 0;
    virtual void walkIfOrSelection(const TIntermSelectionPtr& pSelection) = 0;
    virtual void walkIncrementDecrement(const TIntermUnaryPtr& pUnary) = 0;
    virtual void walkIndexedValue(const TIntermBinaryPtr& pIndex) = 0;
    virtual void walkLoop(const TIntermLoopPtr& pLoop) = 0;
    virtual void walkOpAssignmentExpression(const TIntermBinaryPtr& pAssignment) = 0;
    virtual void walkPAR(const TIntermUnaryPtr& pCall) = 0;
    virtual void walkReturnStatement(const TIntermBranchPtr& pReturn) = 0;
    virtual void walkSampleLinear(const TIntermAggregatePtr& pSampleCall) = 0;
    virtual void walkSampleNearest(const TIntermAggregatePtr& pSampleCall) = 0;
    virtual void walkSimpleAssignment(const TIntermBinaryPtr& pAssignment) = 0;
    virtual void walkVectorSwizzle(const TIntermBinaryPtr& pSwizzle) = 0;
    /// `&&` and `||`. By default both operands are walked and `walkOpExpression` combines them, which suits a
    /// subclass that only reads the tree.
    virtual void walkLogicalAndOr(const TIntermBinaryPtr& pBinary);

    // Leaves.
    virtual void walkBreakStatement() = 0;
    virtual void walkConstantExpression(const TIntermConstantUnionPtr& pConstant);
    virtual void walkContinueStatement() = 0;
    virtual void walkVariableExpression(const TIntermSymbolPtr& pSymbol) = 0;

    /// `bInline` only keeps an expression statement on the transcript's current line.
    void walkStatement(const TIntermNodePtr& pStatement, bool bInline = false);
    void walkCompoundStatement(const TIntermAggregatePtr& pSequence);
    void walkBranch(const TIntermBranchPtr& pBranch);
    void walkExpression(const TIntermTypedPtr& pExpression);
    void walkBinaryExpression(const TIntermBinaryPtr& pBinary);
    void walkBinaryOperands(const TIntermBinaryPtr& pBinary);
    void walkUnaryExpression(const TIntermUnaryPtr& pUnary);
    void walkAggregateExpression(const TIntermAggregatePtr& pAggregate);

    // The transcript. None of these writes anything unless the debug flag is set.
    void printType(const TType& type) const;
    void printType(const Type& type) const;
    void printString(std::string_view text) const;
    void printOperator(TOperator op) const;
    void printLineBegin() const;
    void printLine(std::string_view text) const;
    void printNewLine() const;
    void printConstUnion(const constUnion& value) const;
    void printParameterData(const SharedPtr<ParameterData>& pParameter) const;
    void alterIndent(int nSpaces) { indent_ += nSpaces; }

    bool bDebugPrint_ = false;
    bool bAssignmentTarget_ = false;  ///< For subclasses to set while they walk something that is written.
    bool bInOpAssignment_ = false;
    bool bInSimpleAssignment_ = false;
    bool bInDirectIndex_ = false;
    int indent_ = 0;

private:
    void walkParenthesized(const TIntermTypedPtr& pExpression);
};

}  // namespace Tarn::DazedIdarodar
