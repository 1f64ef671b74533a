#pragma once

#include "tarnir/model/Forward.h"

namespace Tarn::DazedIdarodar::ir {

class FunctionFrame;

/// The blocks made so far for a function's statements, or for one part of an if, a selection or a loop.
class BlockSequence {
public:
    /// If the sequence begins with a basic block, that block gets `firstName` unless it is empty.
    explicit BlockSequence(FunctionFrame& frame, TarnString firstName = {})
        : pFrame_(&frame), firstName_(std::move(firstName)) {}

    /// The block that receives the next instruction. After a construct, that is a new one.
    const BasicBlockPtr& getOrGenerateCurrentBasicBlock();

    /// The block for the instruction that ends an expression's part. After a selection, that is its final block.
    BasicBlockPtr finalBasicBlock();

    void appendConstruct(const BlockPtr& pConstruct);

    /// Null while the sequence is empty, then its only block, then a multi block.
    const BlockPtr& block() const { return pBlock_; }

    /// False once every path has left through a break, a continue or a return.
    bool fallsThrough() const { return bFallsThrough_; }
    void close() { bFallsThrough_ = false; }

private:
    FunctionFrame* pFrame_;
    TarnString firstName_;
    BlockPtr pBlock_;
    BasicBlockPtr pCurrentBasicBlock_;
    bool bFallsThrough_ = true;
};

}  // namespace Tarn::DazedIdarodar::ir
