// Gives each divergent construct its saved masks, and each block the masks whose intersection it runs under.

#include "JexShaderCompiler/flow/FlowGraph.h"
#include "JexShaderCompiler/runtime/DataBlocks.h"

namespace WGFShaderCompiler {
namespace {

using enum Terminator;

/// One entry for each open divergent construct. Its mask starts as a subset of the enclosing ones, so an entry needs
/// nothing else until a jump out of it narrows one of those.
class MaskStack {
public:
    const EnclosingMasks& top() const { return frames_.back(); }

    void assignLevel(WGFBasicBlock& block) {
        WGFBasicBlock* const header = block.structureHeader;
        switch (block.terminator) {
            case Loop:
                block.maskLevel = reserve(1);
                frames_.push_back({.loopLevel = block.maskLevel});
                reserve(block.needsContinueMask);
                break;
            case EndLoop:
                frames_.pop_back();
                block.masks.loopLevel = header->maskLevel;
                level_ = header->maskLevel - 1;
                break;

            // The else mask lies one below the if mask, which is no longer needed when the else is reached.
            case If:
                block.maskLevel = reserve(1 + block.hasElse);
                frames_.push_back({.ifLevel = block.maskLevel});
                break;
            case Else:
                block.maskLevel = --level_;
                frames_.back() = {.ifLevel = block.maskLevel};
                break;
            case EndIf:
                frames_.pop_back();
                --level_;
                break;

            // Likewise each case has a mask, counting down from the first.
            case Switch:
                block.maskLevel = reserve(caseCount(block));
                frames_.push_back({.switchLevel = block.maskLevel});
                ++level_;
                break;
            case Default:
            case Case:
                block.maskLevel = --level_;
                frames_.back() = {.switchLevel = block.maskLevel};
                break;
            case EndSwitch:
                frames_.pop_back();
                level_ = header->maskLevel - caseCount(*header);
                break;

            case Break:
            case BreakC:
                if (header->endsIn(Loop)) {
                    block.maskLevel = header->maskLevel;
                    spreadInnermost(&EnclosingMasks::loopLevel);
                } else {
                    block.maskLevel = spreadInnermost(&EnclosingMasks::switchLevel);
                }
                break;
            case Continue:
            case ContinueC:
                block.maskLevel = header->maskLevel + 1;
                useContinueMask(header->maskLevel);
                break;
            case Ret:
            case RetC:
                for (EnclosingMasks& frame : frames_) frame.returned = true;
                break;
            default: break;
        }
    }

private:
    static uint32_t caseCount(const WGFBasicBlock& header) {
        return static_cast<uint32_t>(header.extraSuccessors.size());
    }

    /// Returns the highest of the levels taken.
    uint32_t reserve(uint32_t count) {
        level_ += count;
        if (level_ > kJEXNumMaskLevels) throw EMaskLevelsOutOfRange{};
        return level_;
    }

    /// Makes the innermost loop's or switch's mask count in every construct open inside it, and returns its level.
    uint32_t spreadInnermost(uint32_t EnclosingMasks::*field) {
        auto frame = frames_.end() - 1;
        while ((*frame).*field == 0) --frame;
        const uint32_t level = (*frame).*field;
        for (; frame != frames_.end(); ++frame) (*frame).*field = level;
        return level;
    }

    void useContinueMask(uint32_t loopLevel) {
        spreadInnermost(&EnclosingMasks::loopLevel);
        for (EnclosingMasks& frame : frames_) {
            if (frame.loopLevel == loopLevel) frame.loopLevel = loopLevel + 1;
        }
    }

    std::vector<EnclosingMasks> frames_{1};
    uint32_t level_ = 0;
};

}  // namespace

void WGFFlowGraph::assignMaskLevels() {
    MaskStack stack;
    for (WGFBasicBlock* block : blocks_) {
        block->masks = stack.top();
        if (!block->divergent) continue;
        stack.assignLevel(*block);
        bUsesReturnMask_ |= stack.top().returned;
    }
}

}  // namespace WGFShaderCompiler
