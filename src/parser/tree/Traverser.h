#pragma once

#include "parser/tree/Nodes.h"

namespace Tarn::DazedIdarodar {

/// The callbacks and switches of a walk by `TIntermNode::traverse`. A null callback means no interest in that class.
///
/// An inner node is offered with `true` before its children and with `false` after them, as the switches ask. When
/// the first call returns false, the children and the second call are left out. Children are read after the first
/// call, so it may replace them.
struct TIntermTraverser {
    template <class Node>
    using LeafCallback = void (*)(const SharedPtr<Node>&, TIntermTraverser*);
    template <class Node>
    using InnerCallback = bool (*)(bool bPreVisit, const SharedPtr<Node>&, TIntermTraverser*);

    virtual ~TIntermTraverser() = default;

    LeafCallback<TIntermSymbol> visitSymbol = nullptr;
    LeafCallback<TIntermConstantUnion> visitConstantUnion = nullptr;
    InnerCallback<TIntermBinary> visitBinary = nullptr;
    InnerCallback<TIntermUnary> visitUnary = nullptr;
    InnerCallback<TIntermSelection> visitSelection = nullptr;
    InnerCallback<TIntermAggregate> visitAggregate = nullptr;
    InnerCallback<TIntermLoop> visitLoop = nullptr;
    InnerCallback<TIntermBranch> visitBranch = nullptr;

    int depth = 0;
    bool preVisit = true;
    bool postVisit = false;
    bool rightToLeft = false;
};

/// Calls `visit(TIntermNode&)` for each child that is present, left to right; a loop's are its condition, body and
/// terminal expression.
template <class Visit>
void forEachChild(const TIntermNode& node, Visit&& visit) {
    const auto each = [&](const auto&... pChildren) { ((pChildren ? void(visit(*pChildren)) : void()), ...); };
    if (const auto* pBinary = node.as<TIntermBinary>()) {
        each(pBinary->getLeft(), pBinary->getRight());
    } else if (const auto* pAggregate = node.as<TIntermAggregate>()) {
        const TIntermSequence& children = pAggregate->getSequence();
        for (size_t i = 0; i < children.size(); ++i) each(children[i]);  // By index: a visit may append.
    } else if (const auto* pUnary = node.as<TIntermUnary>()) {
        each(pUnary->getOperand());
    } else if (const auto* pSelection = node.as<TIntermSelection>()) {
        each(pSelection->getCondition(), pSelection->getTrueBlock(), pSelection->getFalseBlock());
    } else if (const auto* pLoop = node.as<TIntermLoop>()) {
        each(pLoop->getCondition(), pLoop->getBody(), pLoop->getTerminalExpression());
    } else if (const auto* pBranch = node.as<TIntermBranch>()) {
        each(pBranch->getExpression());
    }
}

/// Calls `visit(Node&)` for each node of that class in the subtree, parents first, left to right.
template <class Node, class Visit>
void forEachNode(TIntermNode& root, Visit&& visit) {
    if (Node* pNode = root.as<Node>()) visit(*pNode);
    forEachChild(root, [&](TIntermNode& child) { forEachNode<Node>(child, visit); });
}

/// Whether `holds(const TIntermNode&)` is true of a node of the subtree, the root among them.
template <class Holds>
bool anyNode(const TIntermNode& root, Holds&& holds) {
    if (holds(root)) return true;
    bool bFound = false;
    forEachChild(root, [&](const TIntermNode& child) { bFound = bFound || anyNode(child, holds); });
    return bFound;
}

}  // namespace Tarn::DazedIdarodar
