#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "JexShaderCompiler/dag/ComponentSet.h"
#include "JexShaderCompiler/dag/ExpressionQuad.h"
#include "JexShaderCompiler/support/MemoryHooks.h"

namespace WGFShaderCompiler {

class WGFBasicBlock;

/// The expression DAG of one basic block.
///
/// Running the nodes in index order always does what the block's records ask for. Passes need keep only that and the
/// source links true: user lists, register usage and memory ordering are derived from them.
class CDAGContainer {
public:
    explicit CDAGContainer(WGFBasicBlock& block);

    WGFBasicBlock& block() const { return block_; }

    /// All nodes in index order, dead ones too.
    std::span<ExpressionQuad* const> nodes() const { return {nodes_.data(), nodeCount_}; }
    uint32_t getNodeCount() const { return nodeCount_; }
    ExpressionQuad& getNode(uint32_t index) const { return *nodes_[index]; }

    /// Appends a node, gives it its temp id and links it to its sources. Nodes never move.
    ExpressionQuad& addNode(const Quad& quad);

    /// Forgets the nodes and keeps their storage.
    void reset();
    /// Frees the storage too.
    void release();

    /// The components that a register access reads or writes; an indirect one may touch its whole array.
    ComponentRange accessedComponents(const Quad& access) const;

    /// Kills every store that nothing reads and every node that nothing needs, narrows Packed stores to the lanes
    /// that are read, and rebuilds the user lists and the read and write sets.
    void removeDeadNodes();

    /// The components read before the block writes them.
    const CComponentSet& getReadSet() const { return readSet_; }

    /// The components that the block is sure to write.
    const CComponentSet& getWriteSet() const { return writeSet_; }

    /// Removes dead nodes and orders the rest for generation: a node follows its sources and predecessors, is
    /// computed when it is first needed, and is stored as soon as it can be.
    void schedule();
    std::span<ExpressionQuad* const> getSchedule() const { return schedule_; }

    /// SOA: sets every node's `varying`, given the components that vary when the block starts, and leaves those that
    /// vary when it ends. Returns whether a branch condition varies.
    bool computeVariance(CComponentSet& varying);

private:
    bool narrowStore(ExpressionQuad& store) const;
    void recordRegisterAccess(const ExpressionQuad& access);

    WGFBasicBlock& block_;
    // The tables are the JIT's allocations, which a host may watch; the nodes come from the ordinary heap.
    JEXTable<std::unique_ptr<ExpressionQuad[]>> chunks_;
    JEXTable<ExpressionQuad*> nodes_;  ///< Every node of the chunks; the first `nodeCount_` are in use.
    uint32_t nodeCount_ = 0;
    JEXTable<ExpressionQuad*> schedule_;
    CComponentSet readSet_;
    CComponentSet writeSet_;
};

}  // namespace WGFShaderCompiler
