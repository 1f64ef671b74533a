#pragma once

#include "parser/tree/Traverser.h"

namespace Tarn::DazedIdarodar {

/// Collects the signatures of the user functions that a tree calls, without following the calls.
class FunctionCallTraverser {
public:
    explicit FunctionCallTraverser(const TIntermNodePtr& pRoot) {
        forEachNode<TIntermAggregate>(*pRoot, [&](const TIntermAggregate& node) {
            if (node.getOp() == EOpFunctionCall) calledFunctionNames_.insert(node.getName());
        });
    }

    const TarnSet<TarnString>& calledFunctionNames() const { return calledFunctionNames_; }

private:
    TarnSet<TarnString> calledFunctionNames_;
};

}  // namespace Tarn::DazedIdarodar
