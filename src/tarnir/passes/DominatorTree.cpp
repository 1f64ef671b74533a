#include "tarnir/passes/DominatorTree.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dominator_tree.hpp>

#include "tarnir/passes/Rewriting.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::bidirectionalS>;

// Boost compresses paths by recursion, in the worst case one call for each block. This many take about 4 MB,
// half of a thread's default stack.
constexpr std::size_t kMaxBlocks = 32768;

DominatorTree numberBlocksDepthFirst(const Function& function) {
    DominatorTree nodes;
    TarnHashMap<const BasicBlock*, std::size_t> numbers;
    for (BasicBlockPtr& pBlock : reachableBlocks(function)) {
        numbers.emplace(pBlock.get(), nodes.size());
        nodes.emplace_back().pBlock = std::move(pBlock);
    }
    for (DominatorNode& node : nodes) {
        for (const WeakPtr<BasicBlock>& pInlet : node.pBlock->inlets()) {
            if (const auto found = numbers.find(pInlet.lock().get()); found != numbers.end())
                node.predecessors.push_back(found->second);
        }
    }
    return nodes;
}

/// The root's is `Graph::null_vertex()`.
TarnVector<std::size_t> computeImmediateDominators(const DominatorTree& nodes) {
    TARN_CHECK(nodes.size() <= kMaxBlocks, "Function has too many basic blocks");
    Graph graph(nodes.size());
    for (std::size_t block = 0; block < nodes.size(); ++block) {
        for (const std::size_t predecessor : nodes[block].predecessors) boost::add_edge(predecessor, block, graph);
    }
    TarnVector<std::size_t> dominators(nodes.size(), Graph::null_vertex());
    boost::lengauer_tarjan_dominator_tree(graph, 0, dominators.data());
    return dominators;
}

void computeDominanceFrontiers(DominatorTree& nodes, const TarnVector<std::size_t>& dominators) {
    for (std::size_t block = 0; block < nodes.size(); ++block) {
        for (std::size_t runner : nodes[block].predecessors) {
            for (; runner != dominators[block] && runner != Graph::null_vertex(); runner = dominators[runner]) {
                TarnVector<std::size_t>& frontier = nodes[runner].frontier;
                // The walk from another predecessor has been here, and has done the rest of the way.
                if (!frontier.empty() && frontier.back() == block) break;
                frontier.push_back(block);
            }
        }
    }
}

}  // namespace

DominatorTree computeDominatorTree(const Function& function) {
    DominatorTree nodes = numberBlocksDepthFirst(function);
    if (nodes.empty()) return nodes;

    const TarnVector<std::size_t> dominators = computeImmediateDominators(nodes);
    for (std::size_t block = 1; block < nodes.size(); ++block) {
        TARN_CHECK(dominators[block] != Graph::null_vertex(), "Inlets and outlets do not match");
        nodes[dominators[block]].children.push_back(block);
    }
    computeDominanceFrontiers(nodes, dominators);
    return nodes;
}

}  // namespace Tarn::DazedIdarodar::ir
