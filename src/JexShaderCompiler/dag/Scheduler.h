#pragma once

#include <vector>

#include "JexShaderCompiler/dag/ExpressionQuad.h"
#include "JexShaderCompiler/dag/ScratchTable.h"
#include "JexShaderCompiler/support/MemoryHooks.h"

namespace WGFShaderCompiler {

class CDAGContainer;

/// Orders the live nodes of a block for generation. One scheduler serves all blocks of a compile.
class Scheduler {
public:
    /// Sets the nodes' predecessor lists and fills `order`. The user lists must be exact.
    void run(const CDAGContainer& container, JEXTable<ExpressionQuad*>& order);

private:
    /// The last write of a place in memory, and the last of the reads since, which leads to the others.
    struct Place {
        ExpressionQuad* lastWrite = nullptr;
        ExpressionQuad* lastRead = nullptr;
    };

    struct NodeState {
        ExpressionQuad* previousRead = nullptr;
        bool expanded = false;
        bool scheduled = false;
    };

    void findDependences(const CDAGContainer& container);
    void orderAccess(ExpressionQuad& node, bool writes, Place& place, QuadList& predecessors);
    void scheduleNode(ExpressionQuad& root, JEXTable<ExpressionQuad*>& order);
    void append(ExpressionQuad& node, JEXTable<ExpressionQuad*>& order);
    bool isReady(const ExpressionQuad& store) const;

    ScratchTable<Place> registers_;
    std::vector<NodeState> states_;
    std::vector<ExpressionQuad*> stack_;
};

}  // namespace WGFShaderCompiler
