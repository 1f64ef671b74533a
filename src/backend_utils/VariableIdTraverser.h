#pragma once

#include "parser/tree/Traverser.h"

namespace Tarn::DazedIdarodar {

/// Finds the largest symbol id in a tree, and the ids of the outputs with the given names.
class VariableIdTraverser {
public:
    explicit VariableIdTraverser(const TIntermNodePtr& pRoot, const TarnSet<TarnString>& outputNames = {}) {
        forEachNode<TIntermSymbol>(*pRoot, [&](const TIntermSymbol& symbol) {
            maxId_ = std::max(maxId_, symbol.getId());
            if (symbol.getQualifier() == EvqGlobalOutput && outputNames.contains(symbol.getName())) {
                idMap_.try_emplace(symbol.getName(), symbol.getId());
            }
        });
    }

    /// Never below 0.
    int maxId() const { return maxId_; }
    const TarnMap<TarnString, int>& idMap() const { return idMap_; }

private:
    TarnMap<TarnString, int> idMap_;
    int maxId_ = 0;
};

}  // namespace Tarn::DazedIdarodar
