#include "tarnir/text/reader/FunctionReader.h"

#include <algorithm>
#include <span>

#include "tarnir/model/Model.h"
#include "tarnir/text/reader/LiteralReader.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

using Words = VKIRConstants;

/// The words at which a block, or a sequence of blocks, ends.
using EndWords = std::span<const std::string_view>;

constexpr std::string_view kEndsOfBody[] = {Words::endBodyTag_};
constexpr std::string_view kEndsOfBasicBlock[] = {Words::endBasicBlockTag_};
constexpr std::string_view kEndsInIf[] = {Words::thenTag_, Words::elseTag_, Words::endIfTag_};
constexpr std::string_view kEndsInSelection[] = {Words::selectionTrueTag_, Words::selectionFalseTag_,
                                                 Words::selectionCompleteTag_, Words::endSelectionTag_};
constexpr std::string_view kEndsInLoop[] = {Words::bodyTag_, Words::iterationTag_, Words::endForTag_,
                                            Words::endWhileTag_, Words::endDoTag_};

/// Reads the block tree of one function, by recursive descent.
class BodyReader {
public:
    BodyReader(Tokenizer& tokens, const FunctionPtr& pFunction, TarnVector<PendingOperand>& callees)
        : tokens_(tokens), pFunction_(pFunction), operations_(tokens, pFunction, callees) {}

    BlockPtr read() {
        tokens_.expect(Words::bodyTag_);
        const BlockPtr pBody = readSequence(kEndsOfBody);
        TARN_CHECK(pBody, "A function body must hold at least one block");
        tokens_.expect(Words::endBodyTag_);

        operations_.bindBlockReferences(blocks_);
        for (const Head& head : heads_) head.pBlock->setLinks(linksTo(head.inlets), linksTo(head.outlets));
        operations_.bindPhiEdges(blocks_);
        operations_.unbindReassignedArguments();
        pBody->propagateParentBlockPointers(nullptr);
        return pBody;
    }

private:
    /// The links that a basic block's first line names; they may point forward.
    struct Head {
        BasicBlockPtr pBlock;
        TarnVector<TarnString> inlets;
        TarnVector<TarnString> outlets;
    };

    bool at(EndWords ends) const { return std::ranges::count(ends, tokens_.peek()) != 0 && !tokens_.atDefinition(); }

    void descend() { TARN_CHECK(++depth_ <= Tokenizer::kMaxDepth, "Blocks are nested too deeply"); }

    /// Extends a sequence. No block is an empty pointer, and one block needs no multi block around it.
    void append(BlockPtr& pSequence, const BlockPtr& pBlock) const {
        if (!pSequence) {
            pSequence = pBlock;
            return;
        }
        const MultiBlockPtr pMulti = isa<MultiBlock>(pSequence) ? asShared<MultiBlock>(pSequence) : wrap(pSequence);
        pMulti->addSubordinateBlock(pBlock);
        pSequence = pMulti;
    }

    MultiBlockPtr wrap(const BlockPtr& pBlock) const {
        const MultiBlockPtr pMulti = MultiBlock::create(pFunction_);
        pMulti->addSubordinateBlock(pBlock);
        return pMulti;
    }

    BlockPtr readSequence(EndWords ends) {
        descend();
        BlockPtr pSequence;
        while (!at(ends)) append(pSequence, readBlock());
        --depth_;
        return pSequence;
    }

    BlockPtr readBlock() {
        if (tokens_.accept(Words::ifTag_)) return readIf();
        if (tokens_.accept(Words::selectionTag_)) return readSelection();
        if (tokens_.accept(Words::forTag_)) return readLoopAfterTest(readExpression(kEndsInLoop), true);
        if (tokens_.accept(Words::whileTag_)) return readLoopAfterTest(readExpression(kEndsInLoop), false);
        if (tokens_.accept(Words::doTag_)) return readDoLoop();
        if (!tokens_.accept(Words::basicBlockTag_)) tokens_.failAtToken("Unexpected block opening token ");
        const BlockPtr pBlock = readNaked(kEndsOfBasicBlock);
        tokens_.expect(Words::endBasicBlockTag_);
        return pBlock;
    }

    /// A test or an iteration block: a sequence, or one basic block in its short form.
    BlockPtr readExpression(EndWords ends) {
        const std::string_view first = tokens_.peek();
        return first == Words::selectionTag_ || first == Words::basicBlockTag_ ? readSequence(ends) : readNaked(ends);
    }

    /// A basic block without its opening and closing words.
    BasicBlockPtr readNaked(EndWords ends) {
        const BasicBlockPtr pBlock = BasicBlock::create(tokens_.name(), pFunction_);
        heads_.push_back({pBlock, readNames(Words::inletsTag_), readNames(Words::outletsTag_)});
        while (!at(ends)) pBlock->addOperation(operations_.read());
        TARN_CHECK(blocks_.try_emplace(pBlock->name(), pBlock).second,
                   "currentFunctionBasicBlocks_.find(pBasicBlockInConstruction_->name()) == "
                   "currentFunctionBasicBlocks_.end()");
        return pBlock;
    }

    /// "word(a, b, ...)", if it comes next.
    TarnVector<TarnString> readNames(std::string_view word) {
        TarnVector<TarnString> names;
        if (!tokens_.acceptForm(word)) return names;
        while (!tokens_.accept(")")) {
            if (!tokens_.accept(",")) names.push_back(tokens_.name());
        }
        return names;
    }

    BasicBlock::Links linksTo(const TarnVector<TarnString>& names) const {
        BasicBlock::Links links;
        for (const TarnString& name : names) {
            const auto found = blocks_.find(name);
            TARN_CHECK(found != blocks_.end(), "j != currentFunctionBasicBlocks_.end()");
            links.emplace_back(found->second);
        }
        return links;
    }

    BlockPtr readIf() {
        const BlockPtr pTest = readExpression(kEndsInIf);
        BlockPtr pOnTrue;
        BlockPtr pOnFalse;
        while (!tokens_.accept(Words::endIfTag_)) {
            const std::string_view word = tokens_.next();
            BlockPtr& pArm = word == Words::thenTag_ ? pOnTrue : pOnFalse;
            if (pArm) failAtRepeatedArm(word);
            pArm = readSequence(kEndsInIf);
        }
        TARN_CHECK(pOnTrue, "pTestBlock && pTrueBlock");
        return IfBlock::create(pFunction_, pTest, pOnTrue, pOnFalse);
    }

    [[noreturn]] static void failAtRepeatedArm(std::string_view word) {
        TARN_FAIL("Unexpected token " + TarnString(word));
    }

    BlockPtr readSelection() {
        const BlockPtr pTest = readSequence(kEndsInSelection);
        tokens_.expect(Words::selectionTrueTag_);
        const BlockPtr pOnTrue = readSequence(kEndsInSelection);
        tokens_.expect(Words::selectionFalseTag_);
        const BlockPtr pOnFalse = readSequence(kEndsInSelection);
        tokens_.expect(Words::selectionCompleteTag_);
        const BasicBlockPtr pFinal = readNaked(kEndsInSelection);
        tokens_.expect(Words::endSelectionTag_);
        return SelectionBlock::create(pFunction_, pTest, pOnTrue, pOnFalse, pFinal);
    }

    /// The rest of a "for" or "while" loop.
    BlockPtr readLoopAfterTest(const BlockPtr& pTest, bool bFor) {
        const BlockPtr pBody = tokens_.accept(Words::bodyTag_) ? readSequence(kEndsInLoop) : nullptr;
        const BlockPtr pStep = bFor && tokens_.accept(Words::iterationTag_) ? readExpression(kEndsInLoop) : nullptr;
        TARN_CHECK(tokens_.accept(bFor ? Words::endForTag_ : Words::endWhileTag_), "s == loopEndTag");
        return LoopBlock::create(LoopBlock::TestFirst, pFunction_, pTest, pBody, pStep);
    }

    /// A "while" here opens either this loop's test or a loop in its body; only the word after the test tells which.
    BlockPtr readDoLoop() {
        descend();
        BlockPtr pBody;
        for (;;) {
            if (!tokens_.accept(Words::whileTag_)) {
                append(pBody, readBlock());
                continue;
            }
            const BlockPtr pTest = readExpression(kEndsInLoop);
            if (tokens_.accept(Words::endDoTag_)) {
                --depth_;
                return LoopBlock::create(LoopBlock::TestLast, pFunction_, pTest, pBody, nullptr);
            }
            append(pBody, readLoopAfterTest(pTest, false));
        }
    }

    Tokenizer& tokens_;
    FunctionPtr pFunction_;
    OperationReader operations_;
    BlocksByName blocks_;
    TarnVector<Head> heads_;
    int depth_ = 0;
};

FunctionPtr readHead(Tokenizer& tokens, const ModulePtr& pModule) {
    const TypePtr pReturnType = readType(tokens);
    const TarnString name = tokens.name();
    TypeVector argumentTypes;
    TarnVector<Identifier> argumentIds;
    tokens.expect("(");
    while (!tokens.accept(")")) {
        TARN_CHECK(!tokens.atEnd(), "s != TarnString()");
        if (tokens.accept(",")) continue;
        argumentTypes.push_back(readType(tokens));
        argumentIds.push_back(tokens.identifier(name));
    }
    return Function::create(name, pReturnType, argumentTypes, argumentIds, pModule, false);
}

}  // namespace

void readFunction(Tokenizer& tokens, const ModulePtr& pModule, TarnVector<PendingOperand>& callees) {
    const FunctionPtr pFunction = readHead(tokens, pModule);
    pFunction->setBody(BodyReader(tokens, pFunction, callees).read());
}

}  // namespace Tarn::DazedIdarodar::ir
