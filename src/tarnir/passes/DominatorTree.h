#pragma once

#include "tarnir/model/Forward.h"

namespace Tarn::DazedIdarodar::ir {

/// A reachable basic block and its place in the control-flow graph. Other blocks are given by their numbers.
struct DominatorNode {
    BasicBlockPtr pBlock;
    /// The reachable inlets, in their order.
    TarnVector<std::size_t> predecessors;
    /// The blocks that this one dominates immediately.
    TarnVector<std::size_t> children;
    /// The blocks where this one's dominance ends: its definitions meet others there.
    TarnVector<std::size_t> frontier;
};

/// Numbered in depth-first preorder of the control-flow graph, so the root is node 0.
using DominatorTree = TarnVector<DominatorNode>;

DominatorTree computeDominatorTree(const Function& function);

}  // namespace Tarn::DazedIdarodar::ir
