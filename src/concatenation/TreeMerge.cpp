/*
 * Fuses the trees of two kernels into one, in which the second reads the first's pixel from a
 * global variable instead of sampling an image. The work happens on clones. Suffixed names and
 * shifted ids keep the two apart before a node of one enters the other; then the first's output is
 * redirected, the second's sampling replaced and the entry points chained.
 */
#include "concatenation/TreeMerge.h"

#include <algorithm>

#include "backend_utils/InternalConstants.h"
#include "backend_utils/VariableIdTraverser.h"
#include "concatenation/ConcatenateUtils.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

TIntermSymbolPtr outputOf(TIntermAggregate& root) {
    TIntermSymbolPtr pOutput;
    forEachNode<TIntermSymbol>(root, [&](TIntermSymbol& symbol) {
        if (symbol.getQualifier() == EvqGlobalOutput) pOutput = castNodeToSymbol(symbol.pThis());
    });
    TARN_CHECK(pOutput, "pOutput");
    return pOutput;
}

/// Turns the output into a global variable, which any function may write as it wrote the output. The image that it
/// stood for is never made, so the final output answers for the size of its pixels.
TIntermSymbolPtr redirectOutput(TIntermAggregate& root, const TIntermSymbolPtr& pFinalOutput) {
    // This pass must run before the next one, after which the first kernel's own output no longer
    // has the qualifier tested here.
    forEachNode<TIntermUnary>(root, [&](TIntermUnary& call) {
        const bool bAsksForGeometry = call.getOp() == EOpPixelExtent || call.getOp() == EOpPixelAspectRatio;
        if (bAsksForGeometry && call.getOperand()->getQualifier() == EvqGlobalOutput)
            call.setOperand(pFinalOutput->clone());
    });

    TIntermSymbolPtr pGlobalVar;
    forEachNode<TIntermSymbol>(root, [&](TIntermSymbol& symbol) {
        // The operands replaced above are output symbols too. Their id, distinct from the first
        // kernel's thanks to the id shift, keeps them from being turned into the global variable.
        if (symbol.getQualifier() != EvqGlobalOutput || symbol.getId() == pFinalOutput->getId()) return;
        symbol.setName(InternalConstants::connectingVariableName_);
        symbol.setType(TType(EbtFloat, EvqGlobal, symbol.getNominalSize()));
        if (!pGlobalVar) pGlobalVar = castNodeToSymbol(symbol.pThis());
    });
    TARN_CHECK(pGlobalVar, "pGlobalVar_");
    return pGlobalVar;
}

/// Makes `first` an ordinary function, which `second` calls before it does anything else.
void spliceEntryPoints(TIntermAggregate& first, TIntermAggregate& second) {
    first.setOperator(EOpFunction);
    renameFunctionWithSuffix(first, kFirstSuffix);
    TIntermSequence& statements = bodyOf(second).getSequence();
    // The call goes in front so that the global variable is filled before the second kernel's own
    // statements read it.
    statements.insert(statements.begin(), makeFunctionNode(EOpFunctionCall, first.getName(), TType(EbtVoid), {}));
}

}  // namespace

MergedTree mergeKernelTrees(const TIntermAggregate& firstRoot, const TIntermAggregate& secondRoot,
                            const FusedNames& names) {
    const TIntermAggregatePtr pFirst = firstRoot.clone();
    renameSymbols(*pFirst, names.first, kFirstSuffix);
    // With a highest id of 7 in the first tree, id 1 of the second becomes 8.
    const int idShift = VariableIdTraverser(pFirst).maxId();

    const TIntermAggregatePtr pSecond = secondRoot.clone();
    renameSymbols(*pSecond, names.second, kSecondSuffix);
    changeVariableIds(*pSecond, idShift);
    const TIntermSymbolPtr pGlobalVar = redirectOutput(*pFirst, outputOf(*pSecond));
    replaceSampling(*pSecond, *pGlobalVar);

    for (const TOperator entryPoint : {EOpKernelFunction, EOpEvaluateDependentsFunction}) {
        TIntermAggregate* pOfFirst = findDefinition(*pFirst, entryPoint);
        TIntermAggregate* pOfSecond = findDefinition(*pSecond, entryPoint);
        if (pOfFirst && pOfSecond) spliceEntryPoints(*pOfFirst, *pOfSecond);
    }

    TIntermSequence functions = pFirst->getSequence();
    std::ranges::copy(pSecond->getSequence(), std::back_inserter(functions));
    // Moves the remaining `evaluatePixel` behind the functions it calls. The first kernel's is an
    // ordinary function by now, and the stable partition keeps the order of the others.
    std::ranges::stable_partition(functions, [](const auto& p) { return !isAggregateWithOp(p, EOpKernelFunction); });
    return {makeAggregate(EOpSequence, std::move(functions)), pGlobalVar, idShift};
}

}  // namespace Tarn::DazedIdarodar
