// Control-flow solidification: ends each basic block with the jump or branch that the block tree implies, and records
// every edge as an outlet and an inlet. The tree itself stays as it is.

#include "tarnir/build/InstructionBuilder.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

// Both steps are needed: the builder only appends the instruction, and `linkTo` records the edge.
void jump(const BasicBlockPtr& pFrom, const BasicBlockPtr& pTo) {
    InstructionBuilder::createJump(pTo, pFrom);
    pFrom->linkTo(pTo);
}

/// Branches on the last operation of `pFrom`.
void branch(const BasicBlockPtr& pFrom, const BasicBlockPtr& pOnTrue, const BasicBlockPtr& pOnFalse) {
    // Must be read before `createBranch` appends to the block, since the final operation would
    // then be the branch itself.
    const ValuePtr pTestValue = pFrom->finalOperation();
    TARN_CHECK(pTestValue->type()->isAtomicBool(), "pTestValue->type()->isAtomicBool()");
    InstructionBuilder::createBranch(pTestValue, pOnTrue, pOnFalse, pFrom);
    pFrom->linkTo(pOnTrue);
    pFrom->linkTo(pOnFalse);
}

// Lets the callers leave a block alone that is already closed; branching again would take the
// existing `Branch` as the test value.
bool endsInBranch(const BasicBlockPtr& pBlock) {
    return hasOpcode(pBlock->finalOperation(), Instruction::Branch);
}

/// Whether `pParent` branches at the end of `pBlock`, which therefore gets no closing jump.
bool isTestOf(const BlockPtr& pParent, const BlockPtr& pBlock) {
    const bool bHasTest = isa<IfBlock>(pParent) || isa<SelectionBlock>(pParent) || isa<LoopBlock>(pParent);
    // Relies on these three kinds of block listing their test as the first child.
    return bHasTest && pParent->children().front() == pBlock;
}

/// `pNext` is where control goes when the block has finished. Handing it down saves every arm of a long else-if chain
/// the climb to the top.
void solidify(const BlockPtr& pBlock, const BlockPtr& pParent, const BasicBlockPtr& pNext);

/// Solidifies a test and gives the basic block whose last operation is its value.
BasicBlockPtr solidifyTest(const BlockPtr& pTest, const BlockPtr& pOwner) {
    if (isa<BasicBlock>(pTest)) return pTest->firstBasicBlock();
    // No next block is needed, because a selection or sequence that serves as a test leaves its
    // end open for the owner's branch.
    solidify(pTest, pOwner, nullptr);
    if (const auto* pSelection = as<SelectionBlock>(pTest)) return pSelection->finalBlock();

    const MultiBlock* pSequence = as<MultiBlock>(pTest);
    // Under a selection the sequence may end in a nested block, whose own final basic block then
    // supplies the value. Under an if or a loop the last block must itself be a `BasicBlock`, or
    // the check below fails.
    const BasicBlockPtr pTestSource = isa<SelectionBlock>(pOwner) ? pSequence->finalBasicBlockInFinalBlock()
                                                                  : asShared<BasicBlock>(pSequence->finalBlock());
    TARN_CHECK(pTestSource, "pTestSource");
    return pTestSource;
}

// Climbs from the block's parent and stops at the first loop, so in nested loops a break or
// continue concerns the innermost one.
SharedPtr<LoopBlock> enclosingLoop(const BasicBlock& block) {
    BlockPtr pOuter = block.parentBlock();
    while (pOuter && !isa<LoopBlock>(pOuter)) pOuter = pOuter->parentBlock();
    TARN_CHECK(pOuter, "Break or continue must be contained within a loop construction");
    return asShared<LoopBlock>(pOuter);
}

// The target comes from the loop's parent and not from `pNext`, which for a block inside the loop
// body lies within the loop.
BasicBlockPtr breakTarget(const SharedPtr<LoopBlock>& pLoop) {
    const BlockPtr pParent = pLoop->parentBlock();
    const BasicBlockPtr pTarget = pParent ? pParent->basicBlockAfterBlock(pLoop) : nullptr;
    TARN_CHECK(pTarget, "In order to break out of a loop, there must be a place to break to");
    return pTarget;
}

// An early return keeps its `Return` and gets a jump to the function's final block behind it. The
// final block itself, or a body that is one basic block, is where control leaves the function and
// gets no edge.
void solidifyReturn(const BasicBlockPtr& pBlock) {
    const FunctionPtr pFunction = pBlock->parentFunction();
    const BasicBlockPtr pFinal = pFunction->finalBlock();
    if (pBlock == pFinal || pBlock == pFunction->body()) return;
    TARN_CHECK(pFinal, "In order to return early, the function must end in a BasicBlock");
    jump(pBlock, pFinal);
}

void solidifyBasic(const BasicBlockPtr& pBlock, const BlockPtr& pParent, const BasicBlockPtr& pNext) {
    // An empty block is legal: it has no final operation to look at and simply receives the jump
    // to `pNext`.
    const Instruction* pLast = pBlock->operations().empty() ? nullptr : as<Instruction>(pBlock->finalOperation());
    if (pLast) {
        switch (pLast->opcode()) {
            case Instruction::Branch:
            // Already closed, so a block that is reached again gets no second edge.
            case Instruction::Jump: return;
            case Instruction::Return: return solidifyReturn(pBlock);
            case Instruction::Break: return jump(pBlock, breakTarget(enclosingLoop(*pBlock)));
            case Instruction::Continue: return jump(pBlock, enclosingLoop(*pBlock)->continueTarget());
            default: break;
        }
    }
    TARN_CHECK(pParent, "Return was expected but not seen in BasicBlock");
    // With no next block this is the end of the function, which only a return may close.
    TARN_CHECK(pNext, "Terminal BasicBlock found but no return instruction present");
    jump(pBlock, pNext);
}

/// Everything of a selection but the jump that leaves its final block.
void solidifyInterior(const SharedPtr<SelectionBlock>& pSelection) {
    branch(solidifyTest(pSelection->testBlock(), pSelection), pSelection->trueBlock()->firstBasicBlock(),
           pSelection->falseBlock()->firstBasicBlock());
    // Both arms meet again in the selection's final block, whatever follows the selection.
    solidify(pSelection->trueBlock(), pSelection, pSelection->finalBlock());
    solidify(pSelection->falseBlock(), pSelection, pSelection->finalBlock());
}

void solidifySelection(const SharedPtr<SelectionBlock>& pSelection, const BasicBlockPtr& pNext) {
    TARN_CHECK(pSelection->parentBlock(), "A SelectionBlock cannot be the top level block of a function");
    solidifyInterior(pSelection);
    // As a test, the selection keeps its final block open, because the owner appends a branch on
    // the value found there.
    if (isTestOf(pSelection->parentBlock(), pSelection)) return;
    TARN_CHECK(pNext, "pNextBlock");
    jump(pSelection->finalBlock(), pNext);
}

void solidifyMulti(const MultiBlockPtr& pSequence, const BlockPtr& pParent, const BasicBlockPtr& pNext) {
    const TarnVector<BlockPtr>& blocks = pSequence->blocks();
    // Each block but the last continues in its successor: with three blocks, block 0 goes to block
    // 1 and block 1 to block 2. Block 2 is treated below, as its exit depends on whether the
    // sequence is a test.
    for (std::size_t i = 1; i < blocks.size(); ++i) solidify(blocks[i - 1], pSequence, blocks[i]->firstBasicBlock());
    if (!isTestOf(pParent, pSequence)) {
        solidify(pSequence->finalBlock(), pSequence, pNext);
    } else if (const auto pSelection = asShared<SelectionBlock>(pSequence->finalBlock())) {
        solidifyInterior(pSelection);
    }
}

void solidifyIf(const SharedPtr<IfBlock>& pIf, const BasicBlockPtr& pNext) {
    TARN_CHECK(pIf->parentBlock(), "An IfBlock cannot be the top level block to a function");
    const BasicBlockPtr pTestSource = solidifyTest(pIf->testBlock(), pIf);
    if (!endsInBranch(pTestSource)) {
        // Without a false block, a failed test goes straight to what follows the if.
        branch(pTestSource, pIf->trueBlock()->firstBasicBlock(),
               pIf->falseBlock() ? pIf->falseBlock()->firstBasicBlock() : pNext);
    }
    solidify(pIf->trueBlock(), pIf, pNext);
    solidify(pIf->falseBlock(), pIf, pNext);
}

void solidifyLoop(const SharedPtr<LoopBlock>& pLoop, const BasicBlockPtr& pNext) {
    TARN_CHECK(pLoop->parentBlock(), "A LoopBlock cannot be the top level block of a function");
    const BasicBlockPtr pTestSource = solidifyTest(pLoop->testBlock(), pLoop);
    if (!endsInBranch(pTestSource)) {
        // A loop without a body still branches on its test; success then leads directly to the
        // continue target.
        branch(pTestSource, pLoop->bodyBlock() ? pLoop->bodyBlock()->firstBasicBlock() : pLoop->continueTarget(),
               pNext);
    }
    solidify(pLoop->bodyBlock(), pLoop, pLoop->continueTarget());
    // This is the back edge. It aims at the first basic block of the test, so that a test made of
    // several blocks is evaluated in full on each round.
    solidify(pLoop->iterationBlock(), pLoop, pLoop->testBlock()->firstBasicBlock());
}

void solidify(const BlockPtr& pBlock, const BlockPtr& pParent, const BasicBlockPtr& pNext) {
    // Optional parts such as a missing false block or loop body arrive here as null and are
    // skipped.
    if (!pBlock) return;
    switch (pBlock->kind()) {
        case Block::Kind::Basic: return solidifyBasic(asShared<BasicBlock>(pBlock), pParent, pNext);
        case Block::Kind::Multi: return solidifyMulti(asShared<MultiBlock>(pBlock), pParent, pNext);
        case Block::Kind::If: return solidifyIf(asShared<IfBlock>(pBlock), pNext);
        case Block::Kind::Selection: return solidifySelection(asShared<SelectionBlock>(pBlock), pNext);
        case Block::Kind::Loop: return solidifyLoop(asShared<LoopBlock>(pBlock), pNext);
    }
}

}  // namespace

void Block::performControlFlowSolidification(const BlockPtr& pParent) {
    const BlockPtr pSelf = shared_from_this();
    // A block without a parent, or one that is its parent's test, has no next block. For a
    // function body this means that each path reaching its end must finish in a return.
    solidify(pSelf, pParent, pParent && !isTestOf(pParent, pSelf) ? pParent->basicBlockAfterBlock(pSelf) : nullptr);
}

}  // namespace Tarn::DazedIdarodar::ir
