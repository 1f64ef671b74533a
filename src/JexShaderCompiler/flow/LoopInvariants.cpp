// Moves a computation whose inputs a loop does not change, with the store that keeps it, in front of the loop.

#include <algorithm>
#include <cstdio>
#include <ranges>

#include "JexShaderCompiler/flow/FlowGraph.h"

namespace WGFShaderCompiler {
namespace {

using enum Terminator;

constexpr char kNotHandled[] =
    "***************  LOOP-INVARIANT-OPTIMIZATION: non-trivial case not handled!!!!  ********************\n";
constexpr char kTookPlace[] = "LOOP INVARIANT OPTIMIZATION TOOK PLACE!!!\n";

/// Whether running the node early, or when the loop would not have, has no effect but its value.
bool isPure(const ExpressionQuad& node) {
    const QuadOpcode op = node.opcode;
    return !node.isDead() && !isStore(op) && !hasSideEffect(op) && !isConditionTest(op) && !node.isOutputAccess() &&
           op != QOP_WRITE_ARGUMENT;
}

class LoopMotion {
public:
    LoopMotion(WGFBasicBlock& header, std::span<WGFBasicBlock* const> blocks)
        : header_(header), blocks_(blocks.subspan(header.number, header.structureEnd->number - header.number + 1)) {}

    void run() {
        const auto calls = [](const WGFBasicBlock* block) { return block->endsIn(Call, CallC); };
        if (countExits() > 1 || std::ranges::any_of(blocks_, calls)) return;
        findDefinitions();
        for (WGFBasicBlock* block : blocks_) hoistFrom(block->container);
    }

private:
    ptrdiff_t countExits() const {
        const auto isOutside = [&](const WGFBasicBlock* block) {
            return block && (block->number < header_.number || block->number > header_.structureEnd->number);
        };
        return std::ranges::count_if(blocks_, [&](const WGFBasicBlock* block) {
            return block->successor && (isOutside(block->successor) || isOutside(block->branchTarget));
        });
    }

    /// A Packed access counts for its whole register, since its other lanes pass through it.
    ComponentRange componentsOf(const Quad& access) const {
        ComponentRange range = header_.container.accessedComponents(access);
        if (header_.flowGraph.codeKind() == CodeKind::packed) range.lanes = kAllLanes;
        return range;
    }

    void findDefinitions() {
        for (const WGFBasicBlock* block : blocks_) {
            for (const ExpressionQuad* node : block->container.nodes()) {
                if (!isStore(node->opcode) || !node->isRegisterAccess()) continue;
                const ComponentRange written = componentsOf(*node);
                (defined_.test(written) ? redefined_ : defined_).add(written);
                defined_.add(written);
            }
        }
    }

    bool isLoopInvariant(const ExpressionQuad& node) const {
        if (!isPure(node) || (node.isRegisterAccess() && defined_.test(componentsOf(node)))) return false;
        return std::ranges::all_of(node.sources,
                                   [&](const ExpressionQuad* source) { return !source || invariant_[source->index]; });
    }

    /// If the temporary is dead on entry and stored nowhere else, every read of it sees this value, moved or not.
    bool canMove(const ExpressionQuad& store) const {
        const ComponentRange written = componentsOf(store);
        return !redefined_.test(written) && !header_.liveIn.test(written);
    }

    void hoistFrom(CDAGContainer& container) {
        invariant_.assign(container.getNodeCount(), false);
        copies_.assign(container.getNodeCount(), {});
        for (ExpressionQuad* node : container.nodes()) {
            invariant_[node->index] = isLoopInvariant(*node);
            if (!isDirectStore(node->opcode) || node->arrayNumber != kNoArray) continue;
            const ExpressionQuad* value = node->sources[0];
            if (!value || !invariant_[value->index] || isLoad(value->opcode)) continue;

            if (header_.predecessors.size() != 2) {
                std::fputs(kNotHandled, stdout);
            } else if (canMove(*node)) {
                hoist(*node);
                std::fputs(kTookPlace, stdout);
            }
        }
    }

    void hoist(ExpressionQuad& store) {
        ExpressionQuad& value = *store.sources[0];
        store.resultMask = kAllLanes;
        copyTreeToPreheader(store);
        defined_.remove(componentsOf(store));

        const QuadOpcode load = store.opcode == QOP_STORE_FLOAT ? QOP_LOAD_FLOAT : QOP_LOAD_INT;
        static_cast<Quad&>(value) = {load, {value.operands[0], store.operands[1]}, kNoArray, 0, kAllLanes, kAllLanes};
        value.sources = {};
        store.opcode = QOP_DEAD;
    }

    void copyTreeToPreheader(const ExpressionQuad& root) {
        const auto isUncopied = [&](const ExpressionQuad* node) { return node && copies_[node->index].isEmpty(); };
        for (std::vector stack{&root}; !stack.empty();) {
            const ExpressionQuad& node = *stack.back();
            if (const auto next = std::ranges::find_if(node.sources, isUncopied); next != node.sources.end()) {
                stack.push_back(*next);
                continue;
            }
            Quad copy = node;
            for (int i = 0; i < 4; ++i) {
                if (node.sources[i]) copy.operands[i] = copies_[node.sources[i]->index];
            }
            copies_[node.index] = header_.previous->container.addNode(copy).operands[0];
            stack.pop_back();
        }
    }

    WGFBasicBlock& header_;
    const std::span<WGFBasicBlock* const> blocks_;
    CComponentSet defined_;    ///< Stored somewhere in the loop.
    CComponentSet redefined_;  ///< Stored in more than one place.

    // By node of the current block.
    std::vector<bool> invariant_;
    std::vector<QuadOperand> copies_;
};

}  // namespace

// Inner loops come first, so that what leaves one can leave the loop around it too.
void WGFFlowGraph::hoistLoopInvariants() {
    for (WGFBasicBlock* block : blocks_ | std::views::reverse) {
        if (block->endsIn(Loop)) LoopMotion(*block, blocks_).run();
    }
    // The moved stores are live where nothing was.
    for (WGFBasicBlock* block : blocks_) block->livenessKnown = false;
}

}  // namespace WGFShaderCompiler
