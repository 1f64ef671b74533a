#pragma once

#include "parser/tree/Traverser.h"

namespace Tarn::DazedIdarodar {

/// Collects the operators that occur in a tree, without following calls.
class OperatorTraverser {
public:
    explicit OperatorTraverser(const TIntermNodePtr& pRoot) {
        forEachNode<TIntermOperator>(*pRoot, [&](const TIntermOperator& node) { operators_.insert(node.getOp()); });
    }

    bool usesOperator(TOperator op) const { return operators_.contains(op); }

private:
    TarnSet<TOperator> operators_;
};

}  // namespace Tarn::DazedIdarodar
