#pragma once

#include <string_view>

#include "common/TOperator.h"
#include "platform/core/Containers.h"
#include "platform/core/Pointers.h"

namespace Tarn::DazedIdarodar {

class ParameterData;
class TIntermAggregate;
class TIntermBinary;
class TIntermBranch;
class TIntermConstantUnion;
class TIntermLoop;
class TIntermNode;
class TIntermSelection;
class TIntermSymbol;
class TIntermTyped;
class TIntermUnary;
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

    /// The name that tells the function of a call or definition apart from its overloads. Entry points keep their
    /// plain names.
    static TarnString getFunctionIdentifier(const SharedPtr<TIntermAggregate>& pFunction);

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
    virtual void walkOutCoord(const SharedPtr<TIntermAggregate>& pCall) = 0;
    virtual void walkUnaryOp(const TType& type, TOperator op) = 0;
    virtual void walkVectorNot(TOperator op) = 0;

    // These walk the node's children themselves.
    virtual void walkCallToIntrinsic(TOperator op, const Type& type, TarnVector<SharedPtr<TIntermTyped>>& operands) = 0;
    virtual void walkConvertSamplerToImageRef(const SharedPtr<TIntermUnary>& pConversion) = 0;
    virtual void walkDOD(const SharedPtr<TIntermUnary>& pCall) = 0;
    virtual void walkFunctionCall(const SharedPtr<TIntermAggregate>& pCall) = 0;
    virtual void walkIfOrSelection(const SharedPtr<TIntermSelection>& pSelection) = 0;
    virtual void walkIncrementDecrement(const SharedPtr<TIntermUnary>& pUnary) = 0;
    virtual void walkIndexedValue(const SharedPtr<TIntermBinary>& pIndex) = 0;
    virtual void walkLoop(const SharedPtr<TIntermLoop>& pLoop) = 0;
    virtual void walkOpAssignmentExpression(const SharedPtr<TIntermBinary>& pAssignment) = 0;
    virtual void walkPAR(const SharedPtr<TIntermUnary>& pCall) = 0;
    virtual void walkReturnStatement(const SharedPtr<TIntermBranch>& pReturn) = 0;
    virtual void walkSampleLinear(const SharedPtr<TIntermAggregate>& pSampleCall) = 0;
    virtual void walkSampleNearest(const SharedPtr<TIntermAggregate>& pSampleCall) = 0;
    virtual void walkSimpleAssignment(const SharedPtr<TIntermBinary>& pAssignment) = 0;
    virtual void walkVectorSwizzle(const SharedPtr<TIntermBinary>& pSwizzle) = 0;

    // Leaves.
    virtual void walkBreakStatement() = 0;
    virtual void walkConstantExpression(const SharedPtr<TIntermConstantUnion>& pConstant);
    virtual void walkContinueStatement() = 0;
    virtual void walkVariableExpression(const SharedPtr<TIntermSymbol>& pSymbol) = 0;

    /// `bInline` only keeps an expression statement on the transcript's current line.
    void walkStatement(const SharedPtr<TIntermNode>& pStatement, bool bInline = false);
    void walkCompoundStatement(const SharedPtr<TIntermAggregate>& pSequence);
    void walkBranch(const SharedPtr<TIntermBranch>& pBranch);
    void walkExpression(const SharedPtr<TIntermTyped>& pExpression);
    void walkBinaryExpression(const SharedPtr<TIntermBinary>& pBinary);
    void walkUnaryExpression(const SharedPtr<TIntermUnary>& pUnary);
    void walkAggregateExpression(const SharedPtr<TIntermAggregate>& pAggregate);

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
};

}  // namespace Tarn::DazedIdarodar
