#pragma once

#include "parser/tree/Traverser.h"

namespace Tarn::DazedIdarodar {

/// The first node of each variable, by symbol id.
using SymbolsById = TarnMap<int, TIntermSymbolPtr>;

/// Collects the variables with certain qualifiers that a tree mentions. Locals must be collected one function at a
/// time: the ids of a library's overlap the kernel's.
class LocalsTraverser {
public:
    template <std::same_as<TQualifier>... Qualifiers>
    LocalsTraverser(const TIntermNodePtr& pRoot, Qualifiers... qualifiers) {
        forEachNode<TIntermSymbol>(*pRoot, [&](TIntermSymbol& symbol) {
            const bool bWanted = ((symbol.getQualifier() == qualifiers) || ...);
            if (bWanted && !symbols_.contains(symbol.getId()))
                symbols_[symbol.getId()] = castNodeToSymbol(symbol.pThis());
        });
    }

    const SymbolsById& symbols() const { return symbols_; }
    auto begin() const { return symbols_.begin(); }
    auto end() const { return symbols_.end(); }

private:
    SymbolsById symbols_;
};

/// The same collection, for callers that choose the symbols with a callback of their own.
struct TLocalsTraverser : TIntermTraverser {
    SymbolsById symbols;
};

}  // namespace Tarn::DazedIdarodar
