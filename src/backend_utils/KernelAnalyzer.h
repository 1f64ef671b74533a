#pragma once

#include "parser/tree/Traverser.h"

namespace Tarn::DazedIdarodar {

/// A traverser with virtual visit operations, of which a subclass overrides those it cares about. One that returns
/// false leaves the node's children unvisited.
class KernelAnalyzer : public TIntermTraverser {
public:
    KernelAnalyzer();

    /// Does nothing without a tree.
    void analyze(const TIntermNodePtr& pRoot);

    /// Analyses a kernel's per-pixel functions. A template, because kernels are built on this layer.
    template <class Kernel>
    requires requires(Kernel& kernel) { kernel.pPerPixelFunctionsParseTree(); }
    void analyze(const SharedPtr<Kernel>& pKernel) { analyze(pKernel->pPerPixelFunctionsParseTree()); }

private:
    virtual void onVisitSymbol(const TIntermSymbolPtr&) {}
    virtual void onVisitConstantUnion(const TIntermConstantUnionPtr&) {}
    virtual bool onVisitBinary(bool /*bPreVisit*/, const TIntermBinaryPtr&) { return true; }
    virtual bool onVisitUnary(bool /*bPreVisit*/, const TIntermUnaryPtr&) { return true; }
    virtual bool onVisitSelection(bool /*bPreVisit*/, const TIntermSelectionPtr&) { return true; }
    virtual bool onVisitAggregate(bool /*bPreVisit*/, const TIntermAggregatePtr&) { return true; }
    virtual bool onVisitLoop(bool /*bPreVisit*/, const TIntermLoopPtr&) { return true; }
    virtual bool onVisitBranch(bool /*bPreVisit*/, const TIntermBranchPtr&) { return true; }
};

}  // namespace Tarn::DazedIdarodar
