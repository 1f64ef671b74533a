/*
 * Creates, copies and prints the nodes of the syntax tree. The constructors are not public, so
 * nodes are made through the `create` functions, which return shared pointers. Copying is mutually
 * recursive: `TIntermNode::clone` dispatches on the node's kind to the concrete class, whose own
 * `clone` copies its children through the base version again.
 */
#include "parser/tree/Nodes.h"

#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

namespace {

// For children that may be absent: null stays null. Children cloned without this helper must be
// present.
template <class Node>
SharedPtr<Node> cloneIfPresent(const SharedPtr<Node>& pNode) {
    return pNode ? pNode->clone() : nullptr;
}

}  // namespace

TIntermAggregatePtr TIntermAggregate::create(TOperator op) {
    return makeShared<TIntermAggregate>(op);
}

TIntermBinaryPtr TIntermBinary::create(TOperator op, const TType& type, TIntermTypedPtr pLeft, TIntermTypedPtr pRight) {
    return makeShared<TIntermBinary>(op, type, std::move(pLeft), std::move(pRight));
}

TIntermUnaryPtr TIntermUnary::create(TOperator op, const TType& type, TIntermTypedPtr pOperand) {
    return makeShared<TIntermUnary>(op, type, std::move(pOperand));
}

TIntermConstantUnionPtr TIntermConstantUnion::create(ConstUnionArrayPtr pValues, const TType& type) {
    return makeShared<TIntermConstantUnion>(std::move(pValues), type);
}

TIntermSelectionPtr TIntermSelection::create(TIntermTypedPtr pCondition, TIntermNodePtr pTrueBlock,
                                             TIntermNodePtr pFalseBlock, const TType& type) {
    return makeShared<TIntermSelection>(std::move(pCondition), std::move(pTrueBlock), std::move(pFalseBlock), type);
}

TIntermSymbolPtr TIntermSymbol::create(int id, const TarnString& name, const TType& type) {
    return makeShared<TIntermSymbol>(id, name, type);
}

TIntermLoopPtr TIntermLoop::create(TIntermNodePtr pBody, TIntermTypedPtr pCondition,
                                   TIntermTypedPtr pTerminalExpression, bool bTestFirst) {
    return makeShared<TIntermLoop>(std::move(pBody), std::move(pCondition), std::move(pTerminalExpression), bTestFirst);
}

TIntermBranchPtr TIntermBranch::create(TOperator flowOp, TIntermTypedPtr pExpression) {
    return makeShared<TIntermBranch>(flowOp, std::move(pExpression));
}

// `clone` is not virtual; each class hides the base version. A new kind needs a case here and a
// `clone` of its own, or the call would resolve to this function again and recurse without end.
TIntermNodePtr TIntermNode::clone() const {
    switch (kind_) {
        case NodeKind::aggregate: return as<TIntermAggregate>()->clone();
        case NodeKind::binary: return as<TIntermBinary>()->clone();
        case NodeKind::unary: return as<TIntermUnary>()->clone();
        case NodeKind::constantUnion: return as<TIntermConstantUnion>()->clone();
        case NodeKind::selection: return as<TIntermSelection>()->clone();
        case NodeKind::symbol: return as<TIntermSymbol>()->clone();
        case NodeKind::loop: return as<TIntermLoop>()->clone();
        case NodeKind::branch: return as<TIntermBranch>()->clone();
    }
    TARN_FAIL("false");
}

// The unchecked cast holds because a copy has the same class as its source.
TIntermTypedPtr TIntermTyped::clone() const {
    return static_pointer_cast<TIntermTyped>(TIntermNode::clone());
}

// Uses the copy constructor rather than `create`, so that the name, the qualifier list and the
// flags come along.
TIntermAggregatePtr TIntermAggregate::clone() const {
    TIntermAggregatePtr pCopy = makeShared<TIntermAggregate>(*this);
    // The copy constructor also took the location, which nodes made by `create` start without.
    pCopy->setSourceLoc({});
    // Until replaced, the copied list still points at the original's children. No entry may be
    // null.
    for (TIntermNodePtr& pChild : pCopy->sequence_) pChild = pChild->clone();
    return pCopy;
}

// The operator and type are taken as they are, so a product already refined by `promote` needs no
// second promotion.
TIntermBinaryPtr TIntermBinary::clone() const {
    return create(getOp(), getType(), pLeft_->clone(), pRight_->clone());
}

TIntermUnaryPtr TIntermUnary::clone() const {
    return create(getOp(), getType(), pOperand_->clone());
}

// Both nodes hold the same array, so a write into its elements shows in both. Replacing one node's
// array pointer leaves the other alone.
TIntermConstantUnionPtr TIntermConstantUnion::clone() const {
    return create(pValues_, getType());
}

TIntermSelectionPtr TIntermSelection::clone() const {
    return create(pCondition_->clone(), cloneIfPresent(pTrueBlock_), cloneIfPresent(pFalseBlock_), getType());
}

// The id is kept, so the copy refers to the same variable.
TIntermSymbolPtr TIntermSymbol::clone() const {
    return create(id_, name_, getType());
}

TIntermLoopPtr TIntermLoop::clone() const {
    return create(cloneIfPresent(pBody_), cloneIfPresent(pCondition_), cloneIfPresent(pTerminalExpression_),
                  bTestFirst_);
}

TIntermBranchPtr TIntermBranch::clone() const {
    return create(flowOp_, cloneIfPresent(pExpression_));
}

// Walks the operators from left to right and both operands must be set. For a + b * c it gives the
// name of the addition and then that of the multiplication; a, b and c add nothing.
TarnString TIntermNode::asDebugString() const {
    const auto* pBinary = as<TIntermBinary>();
    if (!pBinary) return {};
    return pBinary->getLeft()->asDebugString() + "  " + operatorName(pBinary->getOp()) + "  " +
           pBinary->getRight()->asDebugString();
}

bool isAggregateWithOp(const TIntermNodePtr& pNode, TOperator op) {
    const auto* pAggregate = pNode ? pNode->as<TIntermAggregate>() : nullptr;
    return pAggregate && pAggregate->getOp() == op;
}

}  // namespace Tarn::DazedIdarodar
