/*
 * Connects the traverser's plain function pointers to virtual methods, so that a walk started by
 * analyze ends up in a subclass's overrides.
 */
#include "backend_utils/KernelAnalyzer.h"

namespace Tarn::DazedIdarodar {
namespace {

// The cast holds because the constructor below installs these functions on a KernelAnalyzer.
// Calling through a pointer to a virtual member still dispatches on the object's real class, so
// one instantiation serves every subclass.
template <auto onVisit, class Node>
void visitLeaf(const SharedPtr<Node>& pNode, TIntermTraverser* pTraverser) {
    (static_cast<KernelAnalyzer*>(pTraverser)->*onVisit)(pNode);
}

template <auto onVisit, class Node>
bool visitInner(bool bPreVisit, const SharedPtr<Node>& pNode, TIntermTraverser* pTraverser) {
    return (static_cast<KernelAnalyzer*>(pTraverser)->*onVisit)(bPreVisit, pNode);
}

}  // namespace

KernelAnalyzer::KernelAnalyzer() {
    visitSymbol = visitLeaf<&KernelAnalyzer::onVisitSymbol>;
    visitConstantUnion = visitLeaf<&KernelAnalyzer::onVisitConstantUnion>;
    visitBinary = visitInner<&KernelAnalyzer::onVisitBinary>;
    visitUnary = visitInner<&KernelAnalyzer::onVisitUnary>;
    visitSelection = visitInner<&KernelAnalyzer::onVisitSelection>;
    visitAggregate = visitInner<&KernelAnalyzer::onVisitAggregate>;
    visitLoop = visitInner<&KernelAnalyzer::onVisitLoop>;
    visitBranch = visitInner<&KernelAnalyzer::onVisitBranch>;
}

void KernelAnalyzer::analyze(const TIntermNodePtr& pRoot) {
    if (pRoot) pRoot->traverse(this);
}

}  // namespace Tarn::DazedIdarodar
