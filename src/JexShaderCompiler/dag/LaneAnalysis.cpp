/*
 * Walks a block's nodes from last to first and works out which lanes of each value are needed.
 * Stores and nodes with side effects start the demand, and each visited node passes its own on to
 * its sources through needs_, indexed by node. Register loads met on the way collect in
 * loadedLater_, which tells an earlier store what is still wanted after it. Merges and shuffles
 * that make no difference in the needed lanes give way to an input.
 */
#include "JexShaderCompiler/dag/LaneAnalysis.h"

#include <ranges>

#include "JexShaderCompiler/dag/Shuffle.h"
#include "JexShaderCompiler/flow/BasicBlock.h"

namespace WGFShaderCompiler {
namespace {

/// Lanes that some user reads, and lanes that a store only writes back to where they were loaded from.
struct Needs {
    LaneMask read = 0;
    LaneMask kept = 0;

    LaneMask all() const { return read | kept; }
    Needs within(LaneMask lanes) const { return {LaneMask(read & lanes), LaneMask(kept & lanes)}; }
};

/// Addresses, indices, conditions and tokens live in lane x.
bool readsLaneXOnly(QuadOpcode op) {
    return op == QOP_LOAD_POINTER || op == QOP_ELEMENT_ADDRESS || isIndirectAccess(op) || isSamplingCall(op) ||
           op == QOP_JOIN || op == QOP_READ_SAMPLE_RESULT || op == QOP_RESOURCE_INFO || isConditionTest(op) ||
           isTransfer(op) || isIndexArithmetic(op);
}

LaneMask lanesReadOfSources(const ExpressionQuad& node) {
    switch (node.opcode) {
        // With code 0x0E, result lanes x and y come from z and w, so a result mask of 0b0011 reads
        // 0b1100.
        case QOP_SHUFFLE: return Shuffle{node.operands[2].value()}.sourceLanes(node.resultMask);
        case QOP_DOT_MASKED: return static_cast<LaneMask>(node.operands[3].value());
        case QOP_WRITE_ARGUMENT: return kAllLanes;
        default: return readsLaneXOnly(node.opcode) ? kLaneX : node.resultMask;
    }
}

/// Users come after their sources, so one walk from the end knows all the needs of a node when it gets there.
class LaneAnalysis {
public:
    explicit LaneAnalysis(CDAGContainer& container) : container_(container), needs_(container.getNodeCount()) {}

    void run() {
        for (ExpressionQuad* node : container_.nodes() | std::views::reverse) {
            if (isStore(node->opcode)) {
                visitStore(*node);
            } else if (needs_[node->index].all() != 0 || hasSideEffect(node->opcode)) {
                visitValue(*node);
            }
        }
    }

private:
    void markNeededLanes(const ExpressionQuad* source, Needs needs) {
        if (!source) return;
        needs_[source->index].read |= needs.read;
        needs_[source->index].kept |= needs.kept;
    }

    // The result mask must be set first, since the source lanes can depend on it. Inputs count as
    // read even where the result is only kept.
    void markInputs(ExpressionQuad& node) {
        node.sourceMask = lanesReadOfSources(node);
        for (int i = 1; i < 4; ++i) markNeededLanes(node.sources[i], {node.sourceMask});
    }

    void visitStore(ExpressionQuad& store) {
        Needs needs{store.resultMask};
        if (store.isRegisterAccess() && isIndirectStore(store.opcode)) {
            needs.read = kAllLanes;
        } else if (store.isRegisterAccess()) {
            // A store of x alone (0b0001) with x, y and z wanted later has read 0b0001 and kept
            // 0b0111, so y and z become pass-through lanes of the value.
            needs.kept = lanesWantedAfter(store);
        }
        markNeededLanes(store.sources[0], needs);
        markInputs(store);
    }

    LaneMask lanesWantedAfter(const ExpressionQuad& store) const {
        // For an array, or without liveness, every lane has to count as wanted.
        if (store.arrayNumber != kNoArray || !container_.block().livenessKnown) return kAllLanes;
        const ComponentRange whole{container_.accessedComponents(store).registers, kAllLanes};
        return container_.block().liveOut.test(whole) | loadedLater_.test(whole);
    }

    void visitValue(ExpressionQuad& node) {
        const Needs needs = needs_[node.index];
        node.resultMask = needs.all();
        node.passThroughMask = needs.kept & ~needs.read;

        if (node.opcode == QOP_MERGE) {
            const LaneMask mask = node.operands[3].value() & kAllLanes;
            // Read and kept stay separate here. With mask 0b0011 and needs 0b0111, input 1 gets
            // 0b0011 and input 2 gets 0b0100; with needs 0b0011 the merge is replaced by input 1.
            markNeededLanes(node.sources[1], needs.within(mask));
            markNeededLanes(node.sources[2], needs.within(~mask));
            const LaneMask fromFirst = needs.all() & mask;
            if (fromFirst == 0 || fromFirst == needs.all()) node.replaceWithInput(fromFirst ? 1 : 2);
            return;
        }

        markInputs(node);
        if (node.opcode == QOP_SHUFFLE && Shuffle{node.operands[2].value()}.isIdentityIn(needs.all()))
            node.replaceWithInput(1);
        if (node.isRegisterAccess()) loadedLater_.add({container_.accessedComponents(node).registers, needs.all()});
    }

    CDAGContainer& container_;
    std::vector<Needs> needs_;
    CComponentSet loadedLater_;
};

}  // namespace

void analyzeLanes(CDAGContainer& container) {
    container.removeDeadNodes();
    LaneAnalysis(container).run();
    container.removeDeadNodes();
}

}  // namespace WGFShaderCompiler
