/*
 * Stores a block's nodes in reusable chunks and derives from them what the passes need. addNode
 * links a node to ones already present, so sources come first in index order, and both analyses
 * rest on that. removeDeadNodes walks backward to meet each reader before what it reads, while
 * computeVariance walks forward to meet each source before its users. schedule does the backward
 * walk before it calls the scheduler, and the read and write sets describe the whole block only
 * once that walk has ended.
 */
#include "JexShaderCompiler/dag/DAGContainer.h"

#include <algorithm>
#include <ranges>

#include "JexShaderCompiler/dag/Scheduler.h"
#include "JexShaderCompiler/flow/FlowGraph.h"
#include "JexShaderCompiler/runtime/DataBlocks.h"

namespace WGFShaderCompiler {

CDAGContainer::CDAGContainer(WGFBasicBlock& block) : block_(block) {}

ExpressionQuad& CDAGContainer::addNode(const Quad& quad) {
    if (nodeCount_ == nodes_.size()) {
        // Many blocks hold nothing but a jump, so the chunks start small.
        const size_t chunkSize = std::clamp<size_t>(nodes_.size(), 2, 256);
        // Chunks of 2, 2, 4, 8 and so on double the total up to 512 nodes, after which each adds
        // 256. When nodes_ grows, only pointers move.
        ExpressionQuad* chunk = chunks_.emplace_back(std::make_unique<ExpressionQuad[]>(chunkSize)).get();
        for (size_t i = 0; i < chunkSize; ++i) nodes_.push_back(chunk + i);
    }

    ExpressionQuad& node = *nodes_[nodeCount_];
    // Only the Quad part is overwritten. A node reused after a reset keeps its old varying flag
    // and predecessor lists until a pass sets them.
    static_cast<Quad&>(node) = quad;
    node.index = nodeCount_++;
    node.users.clear();
    for (int i = 0; i < 4; ++i) {
        QuadOperand& operand = node.operands[i];
        // A result takes the node's own index as its temp id. Every other value operand must name
        // a node already in this container, since it is looked up without a check.
        const bool isResult = i == 0 && !isStore(node.opcode);
        if (operand.isValue() && isResult) operand.values = {node.index};
        node.sources[i] = operand.isValue() && !isResult ? nodes_[operand.value()] : nullptr;
    }
    return node;
}

void CDAGContainer::reset() {
    nodeCount_ = 0;
    schedule_.clear();
}

void CDAGContainer::release() {
    reset();
    nodes_.clear();
    chunks_.clear();
}

ComponentRange CDAGContainer::accessedComponents(const Quad& access) const {
    const WGFFlowGraph& flowGraph = block_.flowGraph;
    // An indirect access must carry a valid array number here, which is why callers test
    // isRegisterAccess first.
    const RegisterRange registers = isIndirectAccess(access.opcode)
                                        ? flowGraph.declarations().arrays[access.arrayNumber]
                                        : RegisterRange{access.registerNumber(), access.registerNumber() + 1};
    if (flowGraph.codeKind() != CodeKind::packed) return {registers, LaneMask(1 << access.accessComponent())};
    return {registers, LaneMask(access.resultMask & ~(isLoad(access.opcode) ? access.passThroughMask : 0))};
}

// One walk from the end is enough, since a node's users and the readers of a store all come after it. Meanwhile the
// read and write sets describe the part of the block that has been walked.
void CDAGContainer::removeDeadNodes() {
    readSet_.clear();
    writeSet_.clear();
    for (ExpressionQuad* node : nodes()) node->users.clear();

    for (ExpressionQuad* node : nodes() | std::views::reverse) {
        // Dead chains go in a single walk: once a store is dropped, a product that only it used
        // has no users left when its turn comes.
        const bool needed =
            isStore(node->opcode) ? narrowStore(*node) : hasSideEffect(node->opcode) || !node->hasNoUsers();
        if (!needed) {
            node->opcode = QOP_DEAD;
            continue;
        }
        for (ExpressionQuad* source : node->sources) {
            if (source) source->users.add(node);
        }
        // Recording comes after narrowing, so a store is tested against later accesses alone and
        // the sets take only the lanes it keeps.
        if (node->isRegisterAccess()) recordRegisterAccess(*node);
    }
}

/// Returns whether any lane of the store is read, in the rest of the block or after it.
bool CDAGContainer::narrowStore(ExpressionQuad& store) const {
    if (!store.isRegisterAccess()) return true;
    const ComponentRange written = accessedComponents(store);
    // An indirect store may hit any register of its array, so a later direct store to one of them
    // does not prove it overwritten.
    const LaneMask overwritten = isDirectStore(store.opcode) ? writeSet_.test(written) : 0;
    // If lane 0 is read later in the block, lanes 0 and 1 are live after it and lane 1 is
    // overwritten, this gives 1 | (3 & ~2) = 1.
    const LaneMask live = readSet_.test(written) | (block_.liveLanesOf(store) & ~overwritten);
    store.resultMask &= live;
    return live != 0;
}

void CDAGContainer::recordRegisterAccess(const ExpressionQuad& access) {
    const ComponentRange components = accessedComponents(access);
    if (isLoad(access.opcode)) {
        readSet_.add(components);
    } else if (isDirectStore(access.opcode)) {
        // Going backward, a direct store hides the reads after it from the stores before it. An
        // indirect store changes neither set, as the element it writes is not known.
        readSet_.remove(components);
        writeSet_.add(components);
    }
}

void CDAGContainer::schedule() {
    removeDeadNodes();
    block_.flowGraph.scheduler().run(*this, schedule_);
}

bool CDAGContainer::computeVariance(CComponentSet& varying) {
    const auto isVarying = [](const ExpressionQuad* node) { return node && node->varying; };
    bool branchVaries = false;
    for (ExpressionQuad* node : nodes()) {
        if (node->isDead()) continue;
        // Source 0 is left out because only stores have one. It is the stored value, which is
        // tested separately below.
        node->varying = std::any_of(node->sources.begin() + 1, node->sources.end(), isVarying);

        if (!node->isRegisterAccess()) {
            const bool readsPixelData =
                isLoad(node->opcode) && (node->isAccessThrough(kJEXInputPointerOffset) || node->isOutputAccess());
            node->varying |= readsPixelData || isSamplingCall(node->opcode);
            branchVaries |= isConditionTest(node->opcode) && node->varying;
        } else if (isLoad(node->opcode)) {
            node->varying |= varying.test(accessedComponents(*node)) != 0;
        } else if (block_.varyingMask || node->varying || isVarying(node->sources[0])) {
            // In a block with a varying mask even a uniform value makes the component vary,
            // because some pixels may keep their old one.
            varying.add(accessedComponents(*node));
        } else if (isDirectStore(node->opcode)) {
            // Only a direct store of a uniform value makes a component uniform again. An indirect
            // one leaves the other elements of the array as they were.
            varying.remove(accessedComponents(*node));
        }
    }
    return branchVaries;
}

}  // namespace WGFShaderCompiler
