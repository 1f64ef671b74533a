#pragma once

#include "common/ErrorWarningInfo.h"
#include "parser/tree/Nodes.h"

namespace Tarn::DazedIdarodar {

/// The two parts of an `if` statement.
struct TIntermNodePair {
    TIntermNodePtr node1;
    TIntermNodePtr node2;
};

/// The components that a selection such as `.zyx` picks, in source order.
struct TComponentSelection {
    int offsets[4];
    int count;
};
using VectorFields = TComponentSelection;

/// Makes the nodes of one compile for the grammar actions: types them, converts operands and folds constants.
///
/// A null result means that the operands do not fit; the caller words the diagnostic. A location with line 0 is
/// absent, and an operand's stands in for it.
class SyntaxTreeBuilder {
public:
    /// Every later walk recurses, so no tree may grow deeper than this. The hungriest walk then takes under 2 MB
    /// of stack, and under 6 MB with sanitizers.
    static constexpr int kMaxDepth = 2500;

    explicit SyntaxTreeBuilder(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}

    Diagnostics& diagnostics() const { return diagnostics_; }

    TIntermSymbolPtr addSymbol(int id, const TarnString& name, const TType& type, TSourceLoc loc);
    TIntermConstantUnionPtr addConstantUnion(ConstUnionArrayPtr pValues, const TType& type, TSourceLoc loc);
    /// A scalar constant of the value's own type.
    TIntermConstantUnionPtr addConstant(constUnion value, TSourceLoc loc);

    TIntermBranchPtr addBranch(TOperator flowOp, TSourceLoc loc) { return addBranch(flowOp, {}, loc); }
    TIntermBranchPtr addBranch(TOperator flowOp, TIntermTypedPtr pExpression, TSourceLoc loc);
    TIntermLoopPtr addLoop(TIntermNodePtr pBody, TIntermTypedPtr pCondition, TIntermTypedPtr pTerminalExpression,
                           bool bTestFirst, TSourceLoc loc);

    /// An `if` statement. A constant condition yields the chosen part itself, which may be null.
    TIntermNodePtr addSelection(TIntermTypedPtr pCondition, TIntermNodePair parts, TSourceLoc loc);
    /// The conditional operator, folded when all three operands are constants.
    TIntermTypedPtr addSelection(TIntermTypedPtr pCondition, TIntermTypedPtr pTrue, TIntermTypedPtr pFalse,
                                 TSourceLoc loc);

    /// A new list (an aggregate without operator) holding the node; null for a null node.
    TIntermAggregatePtr makeAggregate(TIntermNodePtr pNode, TSourceLoc loc);
    /// Appends `pRight` to `pLeft` in place if that is a list, else makes a list of both. Null nodes are skipped.
    TIntermAggregatePtr growAggregate(TIntermNodePtr pLeft, TIntermNodePtr pRight, TSourceLoc loc);
    /// Gives a list its operator. Any other node, or none, is first wrapped in a new list.
    TIntermAggregatePtr setAggregateOperator(TIntermNodePtr pNode, TOperator op, TSourceLoc loc);

    /// An index or swizzle node; the caller sets its type.
    TIntermBinaryPtr addIndex(TOperator op, TIntermTypedPtr pBase, TIntermTypedPtr pIndex, TSourceLoc loc);
    /// The right operand of a swizzle: a sequence of int constants.
    TIntermAggregatePtr addSwizzle(const TComponentSelection& selection, TSourceLoc loc);

    /// A unary operator or a built-in function of one argument. A scalar or region constructor only converts.
    TIntermTypedPtr addUnaryMath(TOperator op, const TIntermNodePtr& pChild, TSourceLoc loc);
    TIntermTypedPtr addBinaryMath(TOperator op, TIntermTypedPtr pLeft, TIntermTypedPtr pRight, TSourceLoc loc);
    TIntermTypedPtr addAssign(TOperator op, TIntermTypedPtr pLeft, TIntermTypedPtr pRight, TSourceLoc loc);

    /// The node in the basic type of `type`. Only constructors convert, and an image may become an `imageRef`.
    TIntermTypedPtr addConversion(TOperator op, const TType& type, const TIntermTypedPtr& pNode);
    TIntermTypedPtr promoteConstantUnion(TBasicType target, const TIntermConstantUnionPtr& pNode);

    /// Turns a root that is still a list into a sequence.
    static void finalizeRoot(const TIntermNodePtr& pRoot);

    /// Reports what at `loc` goes beyond the depth limit; only the first report of a compile is given.
    void reportTooDeep(TSourceLoc loc);

private:
    template <class Node>
    SharedPtr<Node> finish(SharedPtr<Node> pNode, TSourceLoc loc);
    template <class Node>
    SharedPtr<Node> limitDepth(SharedPtr<Node> pChild);
    void append(TIntermAggregate& list, TIntermNodePtr pNode);
    bool convertToCommonType(TOperator op, TIntermTypedPtr& pFirst, TIntermTypedPtr& pSecond);

    Diagnostics& diagnostics_;
    bool bExceededDepth_ = false;
};

bool isLegalBinaryOperationOnNodes(TOperator op, const TIntermTypedPtr& pLeft, const TIntermTypedPtr& pRight);

/// Fills `pValues` with the components that a constructor of constants gives a `type`. Returns true on failure.
bool evaluateConstantConstructor(SyntaxTreeBuilder& builder, const TIntermNodePtr& pConstructor,
                                 const ConstUnionArrayPtr& pValues, const TType& type);

/// A new sequence that shares the top-level nodes of both trees; either may be null.
TIntermAggregatePtr mergeSyntaxTrees(const TIntermNodePtr& pFirst, const TIntermNodePtr& pSecond);

}  // namespace Tarn::DazedIdarodar
