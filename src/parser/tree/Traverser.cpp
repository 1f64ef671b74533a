/*
 * Walks a tree depth first and offers each node to the callback for its class. `traverse` picks
 * the callback by `kind_`, the callback's type selects the leaf or the inner form of `offer`, and
 * the inner form reaches the children through `traverseChildren`, which keeps `depth` in step and
 * calls `traverse` again.
 */
#include "parser/tree/Traverser.h"

namespace Tarn::DazedIdarodar {

namespace {

// The cast is unchecked: it holds because `traverse` has already matched `kind_` to `Node`.
template <class Node>
SharedPtr<Node> shared(TIntermNode& node) {
    return static_pointer_cast<Node>(node.pThis());
}

void traverseChildren(TIntermNode& node, TIntermTraverser* pTraverser) {
    ++pTraverser->depth;
    if (pTraverser->rightToLeft) {
        // `forEachChild` only runs left to right, so the children are collected first and taken
        // from the back. The pointers also keep them alive during their visits.
        TIntermSequence children;
        forEachChild(node, [&](TIntermNode& child) { children.push_back(child.pThis()); });
        for (; !children.empty(); children.pop_back()) children.back()->traverse(pTraverser);
    } else {
        forEachChild(node, [&](TIntermNode& child) { child.traverse(pTraverser); });
    }
    --pTraverser->depth;
}

template <class Node>
void offer(TIntermNode& node, TIntermTraverser::LeafCallback<Node> visit, TIntermTraverser* pTraverser) {
    if (visit) visit(shared<Node>(node), pTraverser);
}

template <class Node>
void offer(TIntermNode& node, TIntermTraverser::InnerCallback<Node> visit, TIntermTraverser* pTraverser) {
    // Without a callback the children are still visited.
    if (!visit) return traverseChildren(node, pTraverser);

    const SharedPtr<Node> pNode = shared<Node>(node);
    if (pTraverser->preVisit && !visit(true, pNode, pTraverser)) return;
    traverseChildren(node, pTraverser);
    if (pTraverser->postVisit) visit(false, pNode, pTraverser);
}

}  // namespace

void TIntermNode::traverse(TIntermTraverser* pTraverser) {
    switch (kind_) {
        case NodeKind::aggregate: return offer(*this, pTraverser->visitAggregate, pTraverser);
        case NodeKind::binary: return offer(*this, pTraverser->visitBinary, pTraverser);
        case NodeKind::unary: return offer(*this, pTraverser->visitUnary, pTraverser);
        case NodeKind::constantUnion: return offer(*this, pTraverser->visitConstantUnion, pTraverser);
        case NodeKind::selection: return offer(*this, pTraverser->visitSelection, pTraverser);
        case NodeKind::symbol: return offer(*this, pTraverser->visitSymbol, pTraverser);
        case NodeKind::loop: return offer(*this, pTraverser->visitLoop, pTraverser);
        case NodeKind::branch: return offer(*this, pTraverser->visitBranch, pTraverser);
    }
}

}  // namespace Tarn::DazedIdarodar
