#pragma once

#include <array>

#include "tarnir/model/blocks/Block.h"

// The test of an if, selection or loop block is a basic, selection or multi block. The last operation of its last
// basic block is the bool value to branch on.

namespace Tarn::DazedIdarodar::ir {

/// A sequence of blocks.
class MultiBlock : public Block {
public:
    static constexpr Kind kKind = Kind::Multi;

    static MultiBlockPtr create(const FunctionPtr& pParentFunction);

    /// Appends the block; of another multi block, its subordinate blocks.
    void addSubordinateBlock(const BlockPtr& pNewBlock);

    const TarnVector<BlockPtr>& blocks() const { return blocks_; }
    auto beginBlocks() const { return blocks_.begin(); }
    auto endBlocks() const { return blocks_.end(); }
    auto beginBlocks() { return blocks_.begin(); }
    auto endBlocks() { return blocks_.end(); }

    /// Empty when there is no subordinate block.
    BlockPtr finalBlock() const { return blocks_.empty() ? nullptr : blocks_.back(); }

    /// The basic block that ends the sequence, or a sequence within it; empty when that ends in an if or loop block.
    BasicBlockPtr finalBasicBlockInFinalBlock() const;

    std::span<const BlockPtr> children() const override { return blocks_; }
    BasicBlockPtr firstBasicBlock() override;
    BasicBlockPtr basicBlockAfterBlock(const BlockPtr& pChild) override;

private:
    friend struct Tarn::Construct;
    explicit MultiBlock(const FunctionPtr& pParentFunction) : Block(kKind, pParentFunction) {}

    TarnVector<BlockPtr> blocks_;
};

/// Extends a sequence that is kept in its simplest form: null while it is empty, then its only block, then a multi
/// block.
void appendToSequence(BlockPtr& pSequence, const BlockPtr& pBlock);

/// A conditional statement.
class IfBlock : public Block {
public:
    static constexpr Kind kKind = Kind::If;

    /// The false block may be empty.
    static SharedPtr<IfBlock> create(const FunctionPtr& pParentFunction, const BlockPtr& pTestBlock,
                                     const BlockPtr& pTrueBlock, const BlockPtr& pFalseBlock);

    const BlockPtr& testBlock() const { return parts_[0]; }
    const BlockPtr& trueBlock() const { return parts_[1]; }
    const BlockPtr& falseBlock() const { return parts_[2]; }

    std::span<const BlockPtr> children() const override { return parts_; }
    BasicBlockPtr firstBasicBlock() override { return testBlock()->firstBasicBlock(); }
    BasicBlockPtr basicBlockAfterBlock(const BlockPtr& pChild) override;

private:
    using Parts = std::array<BlockPtr, 3>;

    friend struct Tarn::Construct;
    IfBlock(const FunctionPtr& pParentFunction, Parts parts)
        : Block(kKind, pParentFunction), parts_(std::move(parts)) {}

    Parts parts_;
};

/// A conditional that yields a value. Its arms meet in the final block.
class SelectionBlock : public Block {
public:
    static constexpr Kind kKind = Kind::Selection;

    static SharedPtr<SelectionBlock> create(const FunctionPtr& pParentFunction, const BlockPtr& pTestBlock,
                                            const BlockPtr& pTrueBlock, const BlockPtr& pFalseBlock,
                                            const BasicBlockPtr& pFinalBlock);

    const BlockPtr& testBlock() const { return parts_[0]; }
    const BlockPtr& trueBlock() const { return parts_[1]; }
    const BlockPtr& falseBlock() const { return parts_[2]; }
    BasicBlockPtr finalBlock() const { return parts_[3]->firstBasicBlock(); }

    std::span<const BlockPtr> children() const override { return parts_; }
    BasicBlockPtr firstBasicBlock() override { return testBlock()->firstBasicBlock(); }
    BasicBlockPtr basicBlockAfterBlock(const BlockPtr& pChild) override;

private:
    using Parts = std::array<BlockPtr, 4>;

    friend struct Tarn::Construct;
    SelectionBlock(const FunctionPtr& pParentFunction, Parts parts)
        : Block(kKind, pParentFunction), parts_(std::move(parts)) {}

    Parts parts_;
};

/// A loop. Control circles through test, body and iteration block; the organisation only chooses where it enters.
class LoopBlock : public Block {
public:
    static constexpr Kind kKind = Kind::Loop;

    enum LoopControlFlowType : std::int32_t { TestFirst, TestLast };

    /// The body and the iteration block may be empty; a `TestLast` loop has no iteration block.
    static SharedPtr<LoopBlock> create(LoopControlFlowType organization, const FunctionPtr& pParentFunction,
                                       const BlockPtr& pTestBlock, const BlockPtr& pBodyBlock,
                                       const BlockPtr& pIterationBlock);

    LoopControlFlowType loopOrganization() const { return loopOrganization_; }
    const BlockPtr& testBlock() const { return parts_[0]; }
    const BlockPtr& bodyBlock() const { return parts_[1]; }
    const BlockPtr& iterationBlock() const { return parts_[2]; }

    /// Where the end of the body and `continue` lead: the entry of the iteration block, else of the test.
    BasicBlockPtr continueTarget() const;

    std::span<const BlockPtr> children() const override { return parts_; }
    BasicBlockPtr firstBasicBlock() override;
    BasicBlockPtr basicBlockAfterBlock(const BlockPtr& pChild) override;

private:
    using Parts = std::array<BlockPtr, 3>;

    friend struct Tarn::Construct;
    LoopBlock(LoopControlFlowType organization, const FunctionPtr& pParentFunction, Parts parts)
        : Block(kKind, pParentFunction), parts_(std::move(parts)), loopOrganization_(organization) {}

    Parts parts_;
    LoopControlFlowType loopOrganization_;
};

}  // namespace Tarn::DazedIdarodar::ir
