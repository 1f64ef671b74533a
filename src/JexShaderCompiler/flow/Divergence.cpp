// SOA code runs four pixels at once. A branch on a value that may differ between them diverges: both ways run, each
// under a mask, and whatever is stored under a mask may differ in turn.

#include <utility>

#include "JexShaderCompiler/flow/FlowGraph.h"
#include "JexShaderCompiler/flow/WorkList.h"

namespace WGFShaderCompiler {
namespace {

using enum Terminator;

class DivergenceAnalysis {
public:
    explicit DivergenceAnalysis(std::span<WGFBasicBlock* const> blocks)
        : blocks_(blocks), varianceIn_(blocks.size()), work_(blocks.size()) {}

    void run() {
        while (!work_.empty()) {
            computeDivergenceStep(*blocks_[work_.take()]);
            while (!newlyDivergent_.empty()) {
                WGFBasicBlock& block = *newlyDivergent_.back();
                newlyDivergent_.pop_back();
                spreadFrom(block);
            }
        }
    }

private:
    void computeDivergenceStep(WGFBasicBlock& block) {
        CComponentSet varying = varianceIn_[block.number];
        if (block.container.computeVariance(varying)) diverge(block);
        varying.andWith(block.liveOut);
        block.forEachSuccessor([&](const WGFBasicBlock& successor) {
            if (varianceIn_[successor.number].orWith(varying)) work_.add(successor.number);
        });
    }

    void diverge(WGFBasicBlock& block) {
        if (!std::exchange(block.divergent, true)) newlyDivergent_.push_back(&block);
    }

    void putUnderMask(WGFBasicBlock& block) {
        if (!std::exchange(block.varyingMask, true)) work_.add(block.number);
    }

    /// Masks the blocks strictly between two blocks. Those that `alsoDiverges` picks diverge.
    template <class Predicate>
    void maskBetween(const WGFBasicBlock& first, const WGFBasicBlock* last, Predicate alsoDiverges) {
        for (WGFBasicBlock* block = first.next; block != last; block = block->next) {
            putUnderMask(*block);
            if (alsoDiverges(*block)) diverge(*block);
        }
    }

    /// A jump from under a mask to outside it is taken by only some pixels, whatever its condition.
    void maskConstruct(const WGFBasicBlock& header) {
        maskBetween(header, header.structureEnd, [&](const WGFBasicBlock& block) {
            if (block.endsIn(Ret, RetC)) return true;
            return block.endsIn(Break, BreakC, Continue, ContinueC, Case, Default, Else) &&
                   block.structureHeader->number <= header.number;
        });
        diverge(*header.structureEnd);
    }

    void spreadFrom(WGFBasicBlock& block) {
        switch (block.terminator) {
            case Loop: putUnderMask(block); [[fallthrough]];
            case If:
            case Switch: maskConstruct(block); break;

            case Continue:
            case ContinueC: block.structureHeader->needsContinueMask = true; [[fallthrough]];
            case Break:
            case BreakC:
            case EndLoop: diverge(*block.structureHeader); break;

            case Ret:
            case RetC:
                // The pixels that have returned sit out the rest of the program, and leave the loops they were in.
                maskBetween(block, nullptr, [&](const WGFBasicBlock& later) {
                    return later.endsIn(EndLoop) && later.structureHeader->number < block.number;
                });
                break;
            default: break;
        }
    }

    std::span<WGFBasicBlock* const> blocks_;
    std::vector<CComponentSet> varianceIn_;
    ForwardWorkList work_;
    std::vector<WGFBasicBlock*> newlyDivergent_;
};

}  // namespace

void WGFFlowGraph::computeDivergence() {
    DivergenceAnalysis(blocks_).run();
}

}  // namespace WGFShaderCompiler
