// Moves computations whose inputs a loop does not change, with the stores that keep them, in front of the loop.
//
// The reasoning is done a block at a time: a definition of a register component is a block that stores to it, and a
// load inside the loop is invariant when no definition from inside the loop can reach it.

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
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

/// What is left behind in the loop, and the stores, stay; only the computations are worth the move.
bool isMovable(const ExpressionQuad& node) {
    return isPure(node) && !isLoad(node.opcode) && node.opcode != QOP_LOAD_POINTER &&
           node.opcode != QOP_ELEMENT_ADDRESS && node.opcode != QOP_CALL;
}

/// A store that keeps a value in a register or an array, where a load can find it again.
bool isRegisterStore(const ExpressionQuad& node) {
    return isStore(node.opcode) && node.isRegisterAccess() &&
           (isDirectStore(node.opcode) || node.arrayNumber != kNoArray);
}

/// Calls `visit` with the index, register × 4 + lane, of every component in the range.
template <class Visit>
void forEachComponent(const ComponentRange& range, Visit visit) {
    for (uint32_t reg = range.registers.first; reg < range.registers.end; ++reg)
        forEachLane(range.lanes, [&](uint32_t lane) { visit(reg * 4 + lane); });
}

/// For each register component, the numbers of the blocks whose stores to it may have been the last ones.
class DefinitionTable {
public:
    /// A direct store replaces what came before; an indirect one may have written another element.
    void define(const ComponentRange& range, uint32_t block, bool bReplaces) {
        forEachComponent(range, [&](uint32_t component) {
            std::vector<uint32_t>& blocks = definers_[component];
            if (bReplaces) blocks.clear();
            if (const auto at = std::ranges::lower_bound(blocks, block); at == blocks.end() || *at != block)
                blocks.insert(at, block);
        });
    }

    /// Whether a block numbered `first` to `last` may have defined a component of the range.
    bool isReachedFrom(const ComponentRange& range, uint32_t first, uint32_t last) const {
        bool bReached = false;
        forEachComponent(range, [&](uint32_t component) {
            const auto entry = definers_.find(component);
            if (entry == definers_.end()) return;
            const auto at = std::ranges::lower_bound(entry->second, first);
            bReached |= at != entry->second.end() && *at <= last;
        });
        return bReached;
    }

    /// Adds the other's definitions, and returns whether any was new.
    bool merge(const DefinitionTable& other) {
        const size_t before = count_;
        for (const auto& [component, blocks] : other.definers_) {
            std::vector<uint32_t>& mine = definers_[component];
            std::vector<uint32_t> both;
            std::ranges::set_union(mine, blocks, std::back_inserter(both));
            count_ += both.size() - mine.size();
            mine = std::move(both);
        }
        return count_ != before;
    }

private:
    std::map<uint32_t, std::vector<uint32_t>> definers_;
    size_t count_ = 0;  ///< Of merged definitions, which only grows.
};

/// A Packed access counts for its whole register, since its other lanes pass through it.
ComponentRange componentsOf(const WGFBasicBlock& block, const Quad& access) {
    ComponentRange range = block.container.accessedComponents(access);
    if (block.flowGraph.codeKind() == CodeKind::packed) range.lanes = kAllLanes;
    return range;
}

/// The definitions that the node adds, if it is a store to a register or an array.
void recordDefinition(const ExpressionQuad& node, DefinitionTable& reaching, const WGFBasicBlock& block) {
    if (isRegisterStore(node)) reaching.define(componentsOf(block, node), block.number, isDirectStore(node.opcode));
}

/// The definitions that reach the start of every block: a forward data flow over the whole flow graph.
std::vector<DefinitionTable> findReachingDefinitions(std::span<WGFBasicBlock* const> blocks) {
    std::vector<DefinitionTable> reachingIn(blocks.size());
    for (bool bChanged = true; bChanged;) {
        bChanged = false;
        for (const WGFBasicBlock* block : blocks) {
            DefinitionTable reachingOut = reachingIn[block->number];
            for (const ExpressionQuad* node : block->container.nodes()) recordDefinition(*node, reachingOut, *block);
            block->forEachSuccessor(
                [&](const WGFBasicBlock& successor) { bChanged |= reachingIn[successor.number].merge(reachingOut); });
        }
    }
    return reachingIn;
}

class LoopMotion {
public:
    LoopMotion(WGFBasicBlock& header, std::span<WGFBasicBlock* const> blocks,
               const std::vector<DefinitionTable>& reachingIn)
        : header_(header),
          blocks_(blocks.subspan(header.number, header.structureEnd->number - header.number + 1)),
          reachingIn_(reachingIn) {}

    void run() {
        const auto calls = [](const WGFBasicBlock* block) { return block->endsIn(Call, CallC); };
        if (countExits() > 1 || std::ranges::any_of(blocks_, calls)) return;
        countStores();
        findInvariants();
        for (const Invariant& entry : invariants_) {
            if (!entry.bMoved && isMovable(*entry.pNode)) tryToMove(*entry.pBlock, *entry.pNode);
        }
    }

private:
    struct Invariant {
        WGFBasicBlock* pBlock;
        ExpressionQuad* pNode;
        bool bMoved = false;
    };

    uint32_t first() const { return header_.number; }
    uint32_t last() const { return header_.structureEnd->number; }
    bool isInside(const WGFBasicBlock* block) const { return block->number >= first() && block->number <= last(); }

    ptrdiff_t countExits() const {
        const auto isOutside = [&](const WGFBasicBlock* block) { return block && !isInside(block); };
        return std::ranges::count_if(blocks_, [&](const WGFBasicBlock* block) {
            return block->successor && (isOutside(block->successor) || isOutside(block->branchTarget));
        });
    }

    /// Counted by store and not by block: a block that stores twice has a value that the loop changes.
    void countStores() {
        for (const WGFBasicBlock* block : blocks_) {
            for (const ExpressionQuad* node : block->container.nodes()) {
                if (!isRegisterStore(*node)) continue;
                const ComponentRange written = componentsOf(*block, *node);
                (stored_.test(written) ? storedAgain_ : stored_).add(written);
            }
        }
    }

    /// The endloop block takes no part: what it holds runs after every iteration but the last.
    void findInvariants() {
        flags_.assign(blocks_.size(), {});
        for (size_t found = 0, before = 1; found != before;) {
            before = found;
            for (WGFBasicBlock* block : blocks_.first(blocks_.size() - 1)) {
                std::vector<bool>& isInvariant = flagsOf(*block);
                isInvariant.resize(block->container.getNodeCount());
                DefinitionTable reaching = reachingIn_[block->number];
                for (ExpressionQuad* node : block->container.nodes()) {
                    recordDefinition(*node, reaching, *block);
                    if (isInvariant[node->index] || !isLoopInvariant(*node, *block, reaching)) continue;
                    isInvariant[node->index] = true;
                    invariants_.push_back({block, node});
                    ++found;
                }
            }
        }
        // In program order, so that a value moves before anything made from it.
        std::ranges::sort(invariants_, [](const Invariant& a, const Invariant& b) {
            return std::pair(a.pBlock->number, a.pNode->index) < std::pair(b.pBlock->number, b.pNode->index);
        });
    }

    std::vector<bool>& flagsOf(const WGFBasicBlock& block) { return flags_[block.number - first()]; }

    /// An access to an input or a constant buffer reads what no store changes; a register access needs the loop to
    /// store nothing that can reach it. Either needs its address to be invariant too.
    bool isLoopInvariant(const ExpressionQuad& node, const WGFBasicBlock& block, const DefinitionTable& reaching) {
        if (node.isConstant()) return true;
        if (node.isDead() || hasSideEffect(node.opcode) || isConditionTest(node.opcode) || node.isOutputAccess() ||
            node.opcode == QOP_WRITE_ARGUMENT || (isStore(node.opcode) && !isRegisterStore(node)))
            return false;
        if (isLoad(node.opcode) && node.isRegisterAccess() &&
            reaching.isReachedFrom(componentsOf(block, node), first(), last()) && !isOnlyWrittenBack(block, node))
            return false;
        const std::vector<bool>& flags = flagsOf(block);
        return std::ranges::all_of(node.sources, [&](const ExpressionQuad* source) {
            return !source || source->isConstant() || (source->index < flags.size() && flags[source->index]);
        });
    }

    /// A store to an array element reads the element first, to write it back when the index is out of range. If the
    /// loop stores nothing else to the array and the address does not change, that read sees what was there before
    /// the loop whenever its value is used.
    bool isOnlyWrittenBack(const WGFBasicBlock& block, const ExpressionQuad& load) const {
        if (!isIndirectLoad(load.opcode) || load.users.count() != 1) return false;
        const ExpressionQuad& select = *load.users.at(0);
        if (select.opcode != QOP_MOVC || select.sources[3] != &load || select.sources[2] == &load) return false;
        return std::ranges::any_of(block.container.nodes(), [&](const ExpressionQuad* store) {
            return isIndirectStore(store->opcode) && store->sources[0] == &select && isRegisterStore(*store) &&
                   store->arrayNumber == load.arrayNumber && store->componentOffset == load.componentOffset &&
                   std::ranges::equal(std::span(store->operands).subspan(1), std::span(load.operands).subspan(1)) &&
                   std::ranges::equal(std::span(store->sources).subspan(1), std::span(load.sources).subspan(1)) &&
                   !storedAgain_.test(componentsOf(block, *store));
        });
    }

    void tryToMove(WGFBasicBlock& block, ExpressionQuad& node) {
        if (header_.predecessors.size() != 2) {
            std::fputs(kNotHandled, stdout);
            return;
        }
        ExpressionQuad* pStore = latestStoreOf(block, node);
        if (!pStore || !flagsOf(block)[pStore->index]) return;
        const ComponentRange written = componentsOf(block, *pStore);
        if (storedAgain_.test(written) || !isSeenBeforeItIsRead(block, *pStore)) return;

        copyTreeToPreheader(block, node);
        std::fputs(kTookPlace, stdout);
        pStore->resultMask = kAllLanes;
        copyTreeToPreheader(block, *pStore);
        turnIntoLoad(node, *pStore);
        pStore->opcode = QOP_DEAD;
        storedAgain_.add(written);
    }

    ExpressionQuad* latestStoreOf(const WGFBasicBlock& block, const ExpressionQuad& value) const {
        const auto nodes = block.container.nodes();
        const auto found = std::ranges::find_if(nodes | std::views::reverse, [&](const ExpressionQuad* node) {
            return node->sources[0] == &value && isRegisterStore(*node);
        });
        return found == std::ranges::rend(nodes) ? nullptr : *found;
    }

    /// The moved store must make no read see a different value. It cannot if nothing reads what it writes before it
    /// runs, in any iteration; and the store is the loop's only one there, so after it every read sees its value.
    bool isSeenBeforeItIsRead(const WGFBasicBlock& block, const ExpressionQuad& store) const {
        const ComponentRange written = componentsOf(block, store);
        if (isDirectStore(store.opcode) && !header_.liveIn.test(written)) return true;

        // Otherwise, when the loop always comes to the store first, before it reads the components or leaves.
        for (const WGFBasicBlock* before : blocks_) {
            const bool bStraight = before->successor == before->next && !before->branchTarget &&
                                   before->extraSuccessors.empty();
            for (const ExpressionQuad* node : before->container.nodes()) {
                if (node == &store) return true;
                if (isLoad(node->opcode) && node->isRegisterAccess() &&
                    overlaps(componentsOf(*before, *node), written) && !isOnlyWrittenBack(*before, *node))
                    return false;
            }
            if (before == &block || !bStraight) return false;
        }
        return false;
    }

    static bool overlaps(const ComponentRange& a, const ComponentRange& b) {
        return (a.lanes & b.lanes) != 0 && a.registers.first < b.registers.end && b.registers.first < a.registers.end;
    }

    /// The copies keep their links among themselves; a node that several trees share is copied once.
    void copyTreeToPreheader(const WGFBasicBlock& block, const ExpressionQuad& root) {
        std::vector<QuadOperand>& copies = copiesOf(block);
        const auto isUncopied = [&](const ExpressionQuad* node) { return node && copies[node->index].isEmpty(); };
        for (std::vector stack{&root}; !stack.empty();) {
            const ExpressionQuad& node = *stack.back();
            if (const auto next = std::ranges::find_if(node.sources, isUncopied); next != node.sources.end()) {
                stack.push_back(*next);
                continue;
            }
            Quad copy = node;
            for (int i = 0; i < 4; ++i) {
                if (node.sources[i]) copy.operands[i] = copies[node.sources[i]->index];
            }
            copies[node.index] = header_.previous->container.addNode(copy).operands[0];
            markMoved(block, node);
            stack.pop_back();
        }
    }

    std::vector<QuadOperand>& copiesOf(const WGFBasicBlock& block) {
        std::vector<QuadOperand>& copies = copies_[block.number];
        copies.resize(block.container.getNodeCount());
        return copies;
    }

    void markMoved(const WGFBasicBlock& block, const ExpressionQuad& node) {
        const auto entry = std::ranges::find_if(
            invariants_, [&](const Invariant& invariant) { return invariant.pBlock == &block && invariant.pNode == &node; });
        if (entry != invariants_.end()) entry->bMoved = true;
    }

    /// What stays in the loop reads back what the moved store keeps.
    static void turnIntoLoad(ExpressionQuad& value, const ExpressionQuad& store) {
        const bool bIndirect = isIndirectStore(store.opcode);
        const bool bFloat = store.opcode == QOP_STORE_FLOAT || store.opcode == QOP_STORE_FLOAT_INDIRECT;
        const QuadOpcode load = bIndirect ? (bFloat ? QOP_LOAD_FLOAT_INDIRECT : QOP_LOAD_INT_INDIRECT)
                                          : (bFloat ? QOP_LOAD_FLOAT : QOP_LOAD_INT);
        static_cast<Quad&>(value) = {
            load,
            {value.operands[0], store.operands[1], store.operands[2], store.operands[3]},
            store.arrayNumber,
            store.componentOffset,
            kAllLanes,
            bIndirect ? store.sourceMask : kAllLanes,
        };
        value.sources = bIndirect ? decltype(value.sources){nullptr, store.sources[1], store.sources[2], store.sources[3]}
                                  : decltype(value.sources){};
    }

    WGFBasicBlock& header_;
    const std::span<WGFBasicBlock* const> blocks_;
    const std::vector<DefinitionTable>& reachingIn_;
    CComponentSet stored_;       ///< Stored somewhere in the loop.
    CComponentSet storedAgain_;  ///< Stored in more than one place, or already moved.
    std::vector<Invariant> invariants_;
    std::vector<std::vector<bool>> flags_;  ///< By block of the loop and node: invariant.
    std::map<uint32_t, std::vector<QuadOperand>> copies_;  ///< By block number and node: the copy in the preheader.
};

}  // namespace

// Inner loops come first, so that what leaves one can leave the loop around it too.
void WGFFlowGraph::hoistLoopInvariants() {
    const std::vector<DefinitionTable> reachingIn = findReachingDefinitions(blocks_);
    for (WGFBasicBlock* block : blocks_ | std::views::reverse) {
        if (block->endsIn(Loop)) LoopMotion(*block, blocks_, reachingIn).run();
    }
    // The moved stores are live where nothing was.
    for (WGFBasicBlock* block : blocks_) block->livenessKnown = false;
}

}  // namespace WGFShaderCompiler

