#include "JexShaderCompiler/flow/FlowGraph.h"
#include "JexShaderCompiler/flow/WorkList.h"

namespace WGFShaderCompiler {

// Each run starts from nothing: a value that only a loop kept alive for itself would otherwise never be seen to die.
void WGFFlowGraph::computeLiveness() {
    for (WGFBasicBlock* block : blocks_) {
        block->container.removeDeadNodes();
        block->livenessKnown = true;
        block->liveIn.clear();
        block->liveOut.clear();
    }

    for (BackwardWorkList work(blocks_.size()); !work.empty();) {
        WGFBasicBlock& block = *blocks_[work.take()];
        block.liveIn.transfer(block.container.getReadSet(), block.liveOut, block.container.getWriteSet());
        for (WGFBasicBlock* predecessor : block.predecessors) {
            if (predecessor->liveOut.orWith(block.liveIn)) work.add(predecessor->number);
        }
    }
}

}  // namespace WGFShaderCompiler
