#include "backend_utils/CallOrder.h"

#include <string_view>

#include "backend_utils/IntermediateUtils.h"
#include "parser/tree/Traverser.h"

namespace Tarn::DazedIdarodar {
namespace {

/// For each top-level node, the positions of the definitions that it calls, the last call first.
TarnVector<TarnVector<std::size_t>> calleePositions(const TIntermSequence& nodes) {
    TarnHashMap<std::string_view, std::size_t> positions;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (isFunctionDefinition(nodes[i])) positions.emplace(nodes[i]->as<TIntermAggregate>()->getName(), i);
    }

    TarnVector<TarnVector<std::size_t>> callees(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i]) continue;
        forEachNode<TIntermAggregate>(*nodes[i], [&](const TIntermAggregate& call) {
            if (call.getOp() != EOpFunctionCall) return;
            const auto found = positions.find(call.getName());
            if (found != positions.end()) callees[i].push_back(found->second);
        });
        std::ranges::reverse(callees[i]);
    }
    return callees;
}

}  // namespace

void orderDefinitionsCalleeFirst(const TIntermNodePtr& pRoot) {
    if (!isAggregateWithOp(pRoot, EOpSequence)) return;
    TIntermSequence& nodes = pRoot->as<TIntermAggregate>()->getSequence();
    auto pendingCallees = calleePositions(nodes);

    // A depth-first search with a stack of its own, since nothing limits the length of a chain of calls.
    TIntermSequence ordered;
    TarnVector<bool> entered(nodes.size());
    TarnVector<std::size_t> path;
    const auto enter = [&](std::size_t position) {
        if (!entered[position]) path.push_back(position);
        entered[position] = true;
    };
    for (std::size_t start = 0; start < nodes.size(); ++start) {
        for (enter(start); !path.empty();) {
            TarnVector<std::size_t>& callees = pendingCallees[path.back()];
            if (callees.empty()) {
                ordered.push_back(nodes[path.back()]);
                path.pop_back();
            } else {
                enter(callees.back());
                callees.pop_back();
            }
        }
    }
    // A tree that is in order already may be shared, and is not written to.
    if (ordered != nodes) nodes = std::move(ordered);
}

}  // namespace Tarn::DazedIdarodar
