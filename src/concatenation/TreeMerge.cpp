#include "concatenation/TreeMerge.h"

#include <algorithm>

#include "backend_utils/InternalConstants.h"
#include "backend_utils/VariableIdTraverser.h"
#include "concatenation/ConcatenateUtils.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

/// Turns the output, which one function alone may use, into a global variable.
TIntermSymbolPtr redirectOutput(const TIntermAggregate& root) {
    TIntermSymbolPtr pGlobalVar;
    for (const TIntermNodePtr& pFunction : root.getSequence()) {
        const bool bFirstTime = !pGlobalVar;
        forEachNode<TIntermSymbol>(*pFunction, [&](TIntermSymbol& symbol) {
            if (symbol.getQualifier() != EvqGlobalOutput) return;
            TARN_CHECK(bFirstTime, "firstTime");
            symbol.setName(InternalConstants::connectingVariableName_);
            symbol.setType(TType(EbtFloat, EvqGlobal, symbol.getNominalSize()));
            pGlobalVar = castNodeToSymbol(symbol.pThis());
        });
    }
    TARN_CHECK(pGlobalVar, "pGlobalVar_");
    return pGlobalVar;
}

/// Makes `first` an ordinary function, which `second` calls before it does anything else.
void spliceEntryPoints(TIntermAggregate& first, TIntermAggregate& second) {
    first.setOperator(EOpFunction);
    renameFunctionWithSuffix(first, kFirstSuffix);
    TIntermSequence& statements = bodyOf(second).getSequence();
    statements.insert(statements.begin(), makeFunctionNode(EOpFunctionCall, first.getName(), TType(EbtVoid), {}));
}

}  // namespace

MergedTree mergeKernelTrees(const TIntermAggregate& firstRoot, const TIntermAggregate& secondRoot) {
    const TIntermAggregatePtr pFirst = firstRoot.clone();
    appendSuffixToSymbols(*pFirst, kFirstSuffix);
    const TIntermSymbolPtr pGlobalVar = redirectOutput(*pFirst);
    const int idShift = VariableIdTraverser(pFirst).maxId();

    const TIntermAggregatePtr pSecond = secondRoot.clone();
    appendSuffixToSymbols(*pSecond, kSecondSuffix);
    changeVariableIds(*pSecond, idShift);
    replaceSampling(*pSecond, *pGlobalVar);

    for (const TOperator entryPoint : {EOpKernelFunction, EOpEvaluateDependentsFunction}) {
        TIntermAggregate* pOfFirst = findDefinition(*pFirst, entryPoint);
        TIntermAggregate* pOfSecond = findDefinition(*pSecond, entryPoint);
        if (pOfFirst && pOfSecond) spliceEntryPoints(*pOfFirst, *pOfSecond);
    }

    TIntermSequence functions = pFirst->getSequence();
    std::ranges::copy(pSecond->getSequence(), std::back_inserter(functions));
    std::ranges::stable_partition(functions, [](const auto& p) { return !isAggregateWithOp(p, EOpKernelFunction); });
    return {makeAggregate(EOpSequence, std::move(functions)), pGlobalVar, idShift};
}

}  // namespace Tarn::DazedIdarodar
