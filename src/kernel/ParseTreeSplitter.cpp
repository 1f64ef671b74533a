/*
 * Picks out the function definitions that the per-pixel and the per-frame entry points need. The
 * constructor runs `selectFunctions` twice over the same root, with a different test for entry
 * points each time. Each run follows the calls from its entry points and puts pointers to the
 * functions it reached into a new sequence.
 */
#include "kernel/ParseTreeSplitter.h"

#include "backend_utils/FunctionCallTraverser.h"
#include "parser/tree/Nodes.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

namespace {

bool isPerPixelFunction(TOperator op) {
    return op == EOpKernelFunction;
}

bool isPerFrameFunction(TOperator op) {
    // This range test relies on the order of the enumerators: one added between these two would
    // count as per-frame.
    return op >= EOpNeededFunction && op <= EOpEvaluateDependentsFunction;
}

/// The entry points of one kind and all that they call, in the root's order.
TIntermNodePtr selectFunctions(const TIntermAggregate& root, bool (*isEntryPoint)(TOperator)) {
    TarnHashMap<std::string_view, TIntermNodePtr> notReached;
    TIntermSequence pending;
    for (const TIntermNodePtr& pNode : root.getSequence()) {
        const auto* pFunction = pNode->as<TIntermAggregate>();
        if (!pFunction || !pFunction->isFunctionDefinition()) continue;
        if (isEntryPoint(pFunction->getOp())) {
            pending.push_back(pNode);
        } else {
            notReached.emplace(pFunction->getName(), pNode);
        }
    }

    TarnHashSet<const TIntermNode*> reached;
    while (!pending.empty()) {
        const FunctionCallTraverser calls(pending.back());
        reached.insert(pending.back().get());
        pending.pop_back();
        for (const TarnString& name : calls.calledFunctionNames()) {
            // `extract` takes the callee out of the map, so a function is queued only once and
            // recursive calls cannot loop for ever. Called names that are not in the map are
            // passed over.
            if (auto callee = notReached.extract(name)) pending.push_back(std::move(callee.mapped()));
        }
    }

    const TIntermAggregatePtr pTree = TIntermAggregate::create(EOpSequence);
    pTree->setName(root.getName());
    // Functions are reached callers first: `evaluatePixel`, then `f` that it calls, then `g` that
    // `f` calls. Walking the root again restores its order, such as `g`, `f`, `evaluatePixel`.
    for (const TIntermNodePtr& pNode : root.getSequence()) {
        if (reached.contains(pNode.get())) pTree->getSequence().push_back(pNode);
    }
    return pTree;
}

}  // namespace

ParseTreeSplitter::ParseTreeSplitter(TIntermNodePtr pRoot) : pRoot_(std::move(pRoot)) {
    const TIntermAggregatePtr pSequence = castNodeToAggregate(pRoot_);
    // Must come before the two calls below, which dereference the pointer.
    TARN_CHECK(pSequence, "pRoot");
    pPerPixelFunctionsParseTree_ = selectFunctions(*pSequence, isPerPixelFunction);
    pPerFrameFunctionsParseTree_ = selectFunctions(*pSequence, isPerFrameFunction);
}

}  // namespace Tarn::DazedIdarodar
