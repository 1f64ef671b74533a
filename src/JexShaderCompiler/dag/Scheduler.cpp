#include "JexShaderCompiler/dag/Scheduler.h"

#include <algorithm>
#include <ranges>
#include <utility>

#include "JexShaderCompiler/flow/FlowGraph.h"

namespace WGFShaderCompiler {

void Scheduler::run(const CDAGContainer& container, JEXTable<ExpressionQuad*>& order) {
    order.clear();
    states_.assign(container.getNodeCount(), {});
    findDependences(container);
    for (ExpressionQuad* node : container.nodes()) {
        if (isStore(node->opcode) || hasSideEffect(node->opcode)) scheduleNode(*node, order);
    }
}

// A place is a temporary, a whole array, or all the outputs; in Scalar and SOA code, one component of that. The
// sampling registers are one more: calls and their arguments write it, and the results are read from it.
void Scheduler::findDependences(const CDAGContainer& container) {
    const WGFFlowGraph& flowGraph = container.block().flowGraph;
    const bool packed = flowGraph.codeKind() == CodeKind::packed;
    std::array<Place, 4> outputs;
    Place sampler;
    registers_.clear();

    for (ExpressionQuad* node : container.nodes()) {
        node->memoryPredecessors.clear();
        node->orderingPredecessors.clear();
        const QuadOpcode opcode = node->opcode;
        const uint32_t component = packed ? 0 : node->accessComponent();

        if (node->isRegisterAccess()) {
            const uint32_t first = node->arrayNumber == kNoArray
                                       ? node->registerNumber()
                                       : flowGraph.declarations().arrays[node->arrayNumber].first;
            orderAccess(*node, isStore(opcode), registers_[4 * first + component], node->memoryPredecessors);
        } else if (node->isOutputAccess()) {
            orderAccess(*node, isStore(opcode), outputs[component], node->memoryPredecessors);
        } else if (opcode == QOP_WRITE_ARGUMENT || isSamplingCall(opcode) || opcode == QOP_READ_SAMPLE_RESULT) {
            orderAccess(*node, opcode != QOP_READ_SAMPLE_RESULT, sampler, node->orderingPredecessors);
        }
    }
}

void Scheduler::orderAccess(ExpressionQuad& node, bool writes, Place& place, QuadList& predecessors) {
    if (place.lastWrite) predecessors.add(place.lastWrite);
    if (!writes) {
        states_[node.index].previousRead = std::exchange(place.lastRead, &node);
        return;
    }
    for (ExpressionQuad* read = place.lastRead; read; read = states_[read->index].previousRead) predecessors.add(read);
    place = {&node, nullptr};
}

/// A post-order walk with its own stack: a chain of nodes can be as long as the block.
void Scheduler::scheduleNode(ExpressionQuad& root, JEXTable<ExpressionQuad*>& order) {
    const auto push = [&](ExpressionQuad* node) {
        if (node && !states_[node->index].scheduled) stack_.push_back(node);
    };

    push(&root);
    while (!stack_.empty()) {
        ExpressionQuad& node = *stack_.back();
        NodeState& state = states_[node.index];
        if (state.scheduled || state.expanded) {
            stack_.pop_back();
            if (!state.scheduled) append(node, order);
            continue;
        }
        state.expanded = true;
        std::ranges::for_each(node.memoryPredecessors, push);
        std::ranges::for_each(node.sources | std::views::reverse, push);
        std::ranges::for_each(node.orderingPredecessors, push);
    }
}

/// The stores of a value follow it at once where they can, which frees its register sooner.
void Scheduler::append(ExpressionQuad& node, JEXTable<ExpressionQuad*>& order) {
    states_[node.index].scheduled = true;
    order.push_back(&node);
    for (ExpressionQuad* user : node.users | std::views::reverse) {
        if (user->sources[0] == &node && isReady(*user)) append(*user, order);
    }
}

bool Scheduler::isReady(const ExpressionQuad& store) const {
    const auto isDone = [&](const ExpressionQuad* node) { return !node || states_[node->index].scheduled; };
    return !isDone(&store) && std::ranges::all_of(store.sources, isDone) &&
           std::ranges::all_of(store.memoryPredecessors, isDone);
}

}  // namespace WGFShaderCompiler
