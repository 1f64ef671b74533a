#include "JexShaderCompiler/support/Limits.h"
#include "backend_utils/IntermediateUtils.h"
#include "backend_utils/ScopedValue.h"
#include "common/NumberText.h"
#include "parser/tree/Traverser.h"
#include "platform/core/Exceptions.h"
#include "tarnir/build/FrontEndToIRConverter.h"
#include "tarnir/build/InstructionBuilder.h"
#include "tarnir/build/TypeUtils.h"
#include "tarnir/build/converter/BlockSequence.h"
#include "tarnir/build/converter/FunctionFrame.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

bool isBool(const TIntermTypedPtr& pExpression) {
    return pExpression && pExpression->getType() == TType(EbtBool);
}

/// The JIT takes no deeper nesting than this, and every walk of the CPU road, each with a frame or two for each level,
/// stays far from the end of a thread's stack at this depth, in every build. Refusing here bounds them all.
constexpr int kMostNestedBranches = WGFShaderCompiler::kMaxNestedIfs;
constexpr int kMostNestedLoops = WGFShaderCompiler::kMaxNestedBreakables;

/// Counts one more level of nesting, that of `construct`, until the end of the scope.
class [[nodiscard]] Nesting {
public:
    Nesting(int& depth, int most, const char* constructs, const TIntermNode& construct) : depth_(depth) {
        if (depth_ == most) {
            // A fused kernel's tree is a copy, which has no lines.
            const int line = construct.sourceLoc().line;
            throw BeyondLimitException(TarnString(constructs) + " are nested too deeply for the JIT: they may nest " +
                                       toText(most) + " deep" +
                                       (line == 0 ? "" : ", and line " + toText(line) + " nests one more"));
        }
        ++depth_;
    }
    ~Nesting() { --depth_; }

    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    int& depth_;
};

}  // namespace

// A select computes both of its arms, which will not do if one can write a variable or divide by zero.
bool FrontEndToIRConverter::needsBranches(const TIntermTypedPtr& pConditional) {
    bool bDividesIntegers = false;
    forEachNode<TIntermBinary>(*pConditional, [&](const TIntermBinary& binary) {
        bDividesIntegers |= binary.getOp() == EOpDiv && binary.getBasicType() == EbtInt;
    });
    return bDividesIntegers || isSideEffecting(pConditional);
}

// Solidification looks for a break or continue at the very end of a block, and an interior return does not jump at
// all. So nothing may follow any of them.
void FrontEndToIRConverter::convertStatement(const TIntermNodePtr& pStatement) {
    if (!pSequence_->fallsThrough()) return;
    if (isAggregateWithOp(pStatement, EOpSequence)) {
        for (const TIntermNodePtr& pChild : pStatement->as<TIntermAggregate>()->getSequence()) convertStatement(pChild);
        return;
    }
    walkStatement(pStatement);
    expressionStack_.clear();
}

BlockSequence FrontEndToIRConverter::convertStatementPart(TarnString blockName, const TIntermNodePtr& pStatement) {
    BlockSequence part(*pFrame_, std::move(blockName));
    const ScopedValue currentSequence(pSequence_, &part);
    convertStatement(pStatement);
    return part;
}

// The part ends with an assignment of the expression's value, which is where solidification looks for a test's.
BlockPtr FrontEndToIRConverter::convertExpressionPart(TarnString blockName, const TIntermTypedPtr& pExpression,
                                                      const TarnString& valueName) {
    BlockSequence part(*pFrame_, std::move(blockName));
    const ScopedValue currentSequence(pSequence_, &part);
    const ValuePtr pValue = evaluate(pExpression);
    InstructionBuilder::createUnary(Instruction::Assign, pValue->type(), pValue, valueName, part.finalBasicBlock());
    return part.block();
}

BlockPtr FrontEndToIRConverter::makeConstantTest(const TarnString& blockName, bool bValue,
                                                 const TarnString& valueName) const {
    const BasicBlockPtr pTest = BasicBlock::create(blockName, pFrame_->function());
    InstructionBuilder::createUnary(Instruction::Assign, getBoolType(),
                                    ConstantAtomicValue::createBoolConstant(bValue, module()), valueName, pTest);
    return pTest;
}

void FrontEndToIRConverter::walkIfOrSelection(const TIntermSelectionPtr& pSelection) {
    if (pSelection->getBasicType() == EbtVoid) return walkIf(*pSelection);

    TARN_CHECK(isBool(pSelection->getCondition()), "pConditionType->isAtomicBool()");
    TARN_CHECK(pSelection->getTrueBlock() && pSelection->getFalseBlock(), "pTrue && pFalse");
    if (needsBranches(pSelection)) {
        walkSelectionSideEffecting(*pSelection);
    } else {
        walkSelectionNonSideEffecting(*pSelection);
    }
}

void FrontEndToIRConverter::walkIf(const TIntermSelection& selection) {
    TARN_CHECK(isBool(selection.getCondition()), "pCondition && pConditionType->isAtomicBool()");
    const Nesting nested(nBranchesOpen_, kMostNestedBranches, "Branches", selection);
    const TarnString name = pFrame_->makeBlockName(VKIRConstants::blockSuffixIf_);

    const BlockPtr pTest = convertExpressionPart(VKIRConstants::blockRootConditionTest_ + name,
                                                 selection.getCondition(), VKIRConstants::prefixTestValueId_ + name);
    BlockSequence onTrue = convertStatementPart(VKIRConstants::blockRootTrueBranch_ + name, selection.getTrueBlock());
    if (!onTrue.block()) onTrue.getOrGenerateCurrentBasicBlock();
    const BlockSequence onFalse = convertStatementPart(
        pFrame_->makeBlockName(VKIRConstants::blockRootFalseBranch_ + name), selection.getFalseBlock());

    pSequence_->appendConstruct(IfBlock::create(pFrame_->function(), pTest, onTrue.block(), onFalse.block()));
    if (!onTrue.fallsThrough() && !onFalse.fallsThrough()) pSequence_->close();
}

// Both arms define one name, which SSA construction turns into a phi function in the final block.
void FrontEndToIRConverter::walkSelectionSideEffecting(const TIntermSelection& selection) {
    // A copy made inside one arm would be missing on the way through the other.
    savePendingReads();

    const Nesting nested(nBranchesOpen_, kMostNestedBranches, "Branches", selection);
    const TarnString name = pFrame_->makeBlockName(VKIRConstants::blockSuffixSelection_);
    const TarnString partialName = VKIRConstants::prefixPartialValueId_ + name;
    const BlockPtr pTest = convertExpressionPart(VKIRConstants::blockRootCondition_ + name, selection.getCondition(),
                                                 VKIRConstants::prefixTestValueId_ + name);
    const BlockPtr pOnTrue = convertExpressionPart(VKIRConstants::blockRootTrue_ + name,
                                                   castNodeToTyped(selection.getTrueBlock()), partialName);
    const BlockPtr pOnFalse = convertExpressionPart(VKIRConstants::blockRootFalse_ + name,
                                                    castNodeToTyped(selection.getFalseBlock()), partialName);

    const FunctionPtr& pFunction = pFrame_->function();
    const TypePtr pType = TypeUtils::getType(selection.getType());
    const BasicBlockPtr pFinal = BasicBlock::create(VKIRConstants::blockRootFinal_ + name, pFunction);
    push(InstructionBuilder::createUnary(Instruction::Assign, pType,
                                         UnresolvedValue::create(partialName, pType, pFunction),
                                         VKIRConstants::prefixFinalValueId_ + name, pFinal));
    pSequence_->appendConstruct(SelectionBlock::create(pFunction, pTest, pOnTrue, pOnFalse, pFinal));
}

void FrontEndToIRConverter::walkSelectionNonSideEffecting(const TIntermSelection& selection) {
    const ValuePtr pCondition = evaluate(selection.getCondition());
    const ValuePtr pOnTrue = evaluate(castNodeToTyped(selection.getTrueBlock()));
    const ValuePtr pOnFalse = evaluate(castNodeToTyped(selection.getFalseBlock()));
    push(InstructionBuilder::createSelection(pCondition, pOnTrue, pOnFalse, makeIdentifier(Instruction::Select).name(),
                                             getOrGenerateCurrentBasicBlock()));
}

void FrontEndToIRConverter::walkLoop(const TIntermLoopPtr& pLoop) {
    const TIntermTypedPtr& pCondition = pLoop->getCondition();
    TARN_CHECK(!pCondition || isBool(pCondition), "TypeUtils::getType(pTest->getType())->isAtomicBool()");
    // The CPU runs per-pixel functions inside a loop of its own over the pixels.
    const Nesting nested(nLoopsOpen_, kMostNestedLoops - (bPerPixel_ ? 1 : 0), "Loops", *pLoop);
    const TarnString name = pFrame_->makeBlockName(VKIRConstants::blockSuffixLoop_);
    const TarnString testName = VKIRConstants::blockRootLoopTest_ + name;
    const TarnString valueName = VKIRConstants::prefixTestValueId_ + name;

    BlockPtr pTest = pCondition ? convertExpressionPart(testName, pCondition, valueName)
                                : makeConstantTest(testName, true, valueName);
    const ScopedValue innermostLoop(bLoopContinues_, false);
    const BlockSequence body = convertStatementPart(VKIRConstants::blockRootLoopBody_ + name, pLoop->getBody());

    // When the body always breaks, nothing reaches the step of a for loop or the test of a do loop. No pass would
    // resolve the reads in them.
    BlockPtr pIteration;
    if (body.fallsThrough() || bLoopContinues_) {
        pIteration =
            convertStatementPart(VKIRConstants::blockRootLoopIteration_ + name, pLoop->getTerminalExpression()).block();
    } else if (!pLoop->testFirst()) {
        pTest = makeConstantTest(testName, false, valueName);
    }

    const auto organization = pLoop->testFirst() ? LoopBlock::TestFirst : LoopBlock::TestLast;
    pSequence_->appendConstruct(LoopBlock::create(organization, pFrame_->function(), pTest, body.block(), pIteration));
}

void FrontEndToIRConverter::walkBreakStatement() {
    leave(Instruction::Break, {}, VKIRConstants::anonBreakId_);
}

void FrontEndToIRConverter::walkContinueStatement() {
    bLoopContinues_ = true;
    leave(Instruction::Continue, {}, VKIRConstants::anonContinueId_);
}

void FrontEndToIRConverter::walkReturnStatement(const TIntermBranchPtr& pReturn) {
    TARN_CHECK(pSequence_ == pFunctionStatements_, "A return cannot stand inside a conditional or a loop");
    ValueVector result;
    if (!pFrame_->function()->returnType()->isVoid()) {
        result.push_back(evaluate(pReturn->getExpression()));
        writeVariable(pFrame_->returnVariable(), Instruction::Assign, result.front());
    }
    leave(Instruction::InteriorReturn, std::move(result), VKIRConstants::anonVoidThrowawayId_);
}

void FrontEndToIRConverter::leave(Opcode opcode, ValueVector operands, const char* name) {
    InstructionBuilder::createNAry(opcode, getVoidType(), std::move(operands), TarnString(name),
                                   getOrGenerateCurrentBasicBlock());
    pSequence_->close();
}

}  // namespace Tarn::DazedIdarodar::ir
