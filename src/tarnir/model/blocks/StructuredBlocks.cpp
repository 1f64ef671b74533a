/*
 * Builds sequences, ifs, selections and loops, and answers for each where control enters and where
 * it goes after a given part. A question that a block cannot answer from its own parts climbs
 * through basicBlockAfterThis to the parent, until some ancestor has a next block or the body
 * ends. The parent links must therefore be set before successors are asked for; the factories do
 * not set them. The factories check the parts, so the later methods can rely on a test being
 * present.
 */
#include "tarnir/model/blocks/StructuredBlocks.h"

#include "platform/core/Exceptions.h"
#include "tarnir/model/blocks/BasicBlock.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

/// Whether the block is of a kind that an expression converts to.
bool isExpression(const BlockPtr& pBlock) {
    // If and loop blocks yield no value and are refused, as is a null block.
    return isa<BasicBlock>(pBlock) || isa<SelectionBlock>(pBlock) || isa<MultiBlock>(pBlock);
}

void requireTest(const BlockPtr& pTestBlock) {
    TARN_CHECK(isExpression(pTestBlock),
               "dynamic_pointer_cast<BasicBlock>(pTestBlock) || dynamic_pointer_cast<SelectionBlock>(pTestBlock) || "
               "dynamic_pointer_cast<MultiBlock>(pTestBlock)");
}

}  // namespace

MultiBlockPtr MultiBlock::create(const FunctionPtr& pParentFunction) {
    return makeShared<MultiBlock>(pParentFunction);
}

void MultiBlock::addSubordinateBlock(const BlockPtr& pNewBlock) {
    TARN_CHECK(pNewBlock, "pNewBlock");
    TARN_CHECK(pNewBlock.get() != this, "pNewBlock != this");
    if (const MultiBlock* pSequence = as<MultiBlock>(pNewBlock)) {
        // Only the pointers are copied: the other sequence keeps its blocks, and both then share
        // them. Parent links still point where they did until they are propagated again.
        blocks_.insert(blocks_.end(), pSequence->blocks_.begin(), pSequence->blocks_.end());
    } else {
        blocks_.push_back(pNewBlock);
    }
}

BasicBlockPtr MultiBlock::finalBasicBlockInFinalBlock() const {
    BlockPtr pLast = finalBlock();
    // A sequence put in place of a block ends where its own last block ends.
    while (const MultiBlock* pSequence = as<MultiBlock>(pLast)) pLast = pSequence->finalBlock();
    // The arms of a selection meet in its final block, so that is where the sequence ends, not in
    // the arm listed last.
    if (const SelectionBlock* pSelection = as<SelectionBlock>(pLast)) return pSelection->finalBlock();
    return asShared<BasicBlock>(pLast);
}

BasicBlockPtr MultiBlock::firstBasicBlock() {
    return blocks_.empty() ? nullptr : blocks_.front()->firstBasicBlock();
}

BasicBlockPtr MultiBlock::basicBlockAfterBlock(const BlockPtr& pChild) {
    const std::size_t position = positionOf(pChild);
    // A child that is null or not found gets the count as its position, which this check turns
    // away.
    TARN_CHECK(position < blocks_.size(), "Indicated block not part of multiblock");
    // In a sequence A, B, C, the successor of A is the entry of B, while that of C is whatever
    // follows the sequence in its parent.
    return position + 1 < blocks_.size() ? blocks_[position + 1]->firstBasicBlock() : basicBlockAfterThis();
}

void appendToSequence(BlockPtr& pSequence, const BlockPtr& pBlock) {
    if (!pSequence) {
        // The block itself becomes the sequence. If it is already a multi block, later calls
        // extend that same object, which other holders will notice.
        pSequence = pBlock;
        return;
    }
    if (!isa<MultiBlock>(pSequence)) {
        const MultiBlockPtr pMulti = MultiBlock::create(pSequence->parentFunction());
        pMulti->addSubordinateBlock(pSequence);
        // Appending A, B and C in turn gives A, then a multi block of A and B, then the same multi
        // block with C added.
        pSequence = pMulti;
    }
    as<MultiBlock>(pSequence)->addSubordinateBlock(pBlock);
}

SharedPtr<IfBlock> IfBlock::create(const FunctionPtr& pParentFunction, const BlockPtr& pTestBlock,
                                   const BlockPtr& pTrueBlock, const BlockPtr& pFalseBlock) {
    TARN_CHECK(pTestBlock && pTrueBlock && pParentFunction, "pTestBlock && pTrueBlock && pParentFunction");
    requireTest(pTestBlock);
    return makeShared<IfBlock>(pParentFunction, Parts{pTestBlock, pTrueBlock, pFalseBlock});
}

BasicBlockPtr IfBlock::basicBlockAfterBlock(const BlockPtr& pChild) {
    // After the test, control goes to one of two places depending on its value, so there is no
    // single answer.
    TARN_CHECK(pChild != testBlock(), "basicBlockAfterBlock is not well defined for the test block");
    // This also refuses null, which would otherwise pass for an absent false block. Both arms then
    // continue after the whole if.
    TARN_CHECK(positionOf(pChild) < parts_.size(), "Indicated block not part of IfBlock");
    return basicBlockAfterThis();
}

SharedPtr<SelectionBlock> SelectionBlock::create(const FunctionPtr& pParentFunction, const BlockPtr& pTestBlock,
                                                 const BlockPtr& pTrueBlock, const BlockPtr& pFalseBlock,
                                                 const BasicBlockPtr& pFinalBlock) {
    TARN_CHECK(pParentFunction && pTestBlock && pTrueBlock && pFalseBlock && pFinalBlock,
               "pParentFunction && pTestBlock && pTrueBlock && pFalseBlock && pFinalBlock");
    requireTest(pTestBlock);
    return makeShared<SelectionBlock>(pParentFunction, Parts{pTestBlock, pTrueBlock, pFalseBlock, pFinalBlock});
}

BasicBlockPtr SelectionBlock::basicBlockAfterBlock(const BlockPtr& pChild) {
    TARN_CHECK(pChild != testBlock(), "basicBlockAfterBlock not well defined for test block");
    if (pChild == finalBlock()) {
        // A selection yields a value, so something has to follow it. The check also fails if the
        // parent links have not been set.
        TARN_CHECK(parentBlock(), "SelectionBlock cannot be top level block in a function");
        return basicBlockAfterThis();
    }
    const auto ends = [&](const BlockPtr& pArm) {
        const SelectionBlock* pNested = as<SelectionBlock>(pArm);
        // An arm that is itself a selection finishes in its own final block, so that block is
        // accepted as well as the arm. With an inner selection as the true arm, both the inner
        // block and its final block lead to the outer final block. Only one level is looked into.
        return pChild == pArm || (pNested && pChild == pNested->finalBlock());
    };
    TARN_CHECK(ends(trueBlock()) || ends(falseBlock()),
               "SelectionBlock::basicBlockAfterBasicBlock not well defined for input block");
    return finalBlock();
}

SharedPtr<LoopBlock> LoopBlock::create(LoopControlFlowType organization, const FunctionPtr& pParentFunction,
                                       const BlockPtr& pTestBlock, const BlockPtr& pBodyBlock,
                                       const BlockPtr& pIterationBlock) {
    TARN_CHECK(pParentFunction, "Parent function cannot be NULL");
    TARN_CHECK(pTestBlock, "LoopBlocks must have a test block, even if it is only a constant scalar true");
    requireTest(pTestBlock);
    TARN_CHECK(!pIterationBlock || isExpression(pIterationBlock),
               "(!pIterationBlock) || (dynamic_pointer_cast<BasicBlock>(pIterationBlock)) || "
               "(dynamic_pointer_cast<SelectionBlock>(pIterationBlock)) || "
               "(dynamic_pointer_cast<MultiBlock>(pIterationBlock))");
    // With the test last, the end of the body leads straight to the test, which leaves no place
    // for an iteration block.
    TARN_CHECK(organization != TestLast || !pIterationBlock, "!pIterationBlock");
    return makeShared<LoopBlock>(organization, pParentFunction, Parts{pTestBlock, pBodyBlock, pIterationBlock});
}

BasicBlockPtr LoopBlock::continueTarget() const {
    // A for loop with an iteration block continues there, and one without it goes directly to the
    // test.
    return (iterationBlock() ? iterationBlock() : testBlock())->firstBasicBlock();
}

BasicBlockPtr LoopBlock::firstBasicBlock() {
    // A loop with its test last enters through the body, but falls back to the test when it has no
    // body.
    return (loopOrganization_ == TestLast && bodyBlock() ? bodyBlock() : testBlock())->firstBasicBlock();
}

BasicBlockPtr LoopBlock::basicBlockAfterBlock(const BlockPtr& pChild) {
    // Must come before the comparisons below: null would equal an absent body and be answered as
    // if it were one.
    TARN_CHECK(positionOf(pChild) < parts_.size(), "The indicated block is not a part of the loop block");
    if (pChild == testBlock()) {
        const BlockPtr& pNext = bodyBlock() ? bodyBlock() : iterationBlock();
        return pNext ? pNext->firstBasicBlock() : basicBlockAfterThis();
    }
    return pChild == bodyBlock() ? continueTarget() : testBlock()->firstBasicBlock();
}

}  // namespace Tarn::DazedIdarodar::ir
