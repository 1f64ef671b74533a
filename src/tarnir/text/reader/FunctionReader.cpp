/*
 * Parses one function from the token stream and attaches its body to it. The head is read first,
 * because blocks and operations are created against an existing function. `BodyReader` then
 * descends through the nested blocks, filling a table of basic blocks by name and a list of the
 * links each one states. Names may point forward, so links, labels and phi edges are resolved once
 * the whole body has been read. The stated links are also compared with the jumps and branches,
 * and a mismatch throws.
 */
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
// One set serves the test and both arms. Each part stops at any of these words, and the caller
// decides whether the word is allowed at that point.
constexpr std::string_view kEndsInIf[] = {Words::thenTag_, Words::elseTag_, Words::endIfTag_};
constexpr std::string_view kEndsInSelection[] = {Words::selectionTrueTag_, Words::selectionFalseTag_,
                                                 Words::selectionCompleteTag_, Words::endSelectionTag_};
// The closing words of all three loop forms are together here, because after a "while" test the
// reader cannot know yet which form it is in.
constexpr std::string_view kEndsInLoop[] = {Words::bodyTag_, Words::iterationTag_, Words::endForTag_,
                                            Words::endWhileTag_, Words::endDoTag_};

/// Reads the block tree of one function, by recursive descent.
class BodyReader {
public:
    BodyReader(Tokenizer& tokens, const FunctionPtr& pFunction, TarnVector<PendingOperand>& callees)
        : tokens_(tokens), pFunction_(pFunction), operations_(tokens, pFunction, callees) {}

    // The order matters: `blocks_` is complete only after the closing word, and the steps that
    // follow look names up in it. Parent pointers are set last, from the root down, when the tree
    // no longer changes.
    BlockPtr read() {
        tokens_.expectToken(Words::bodyTag_);
        const BlockPtr pBody = deserializeAtLeastOneBlock(kEndsOfBody);
        // An empty sequence comes back as null, which a body may not be.
        TARN_CHECK(pBody, "A function body must hold at least one block");
        tokens_.expectToken(Words::endBodyTag_);

        operations_.hookUpBlockRefs(blocks_);
        for (const Head& head : heads_) head.pBlock->setLinks(linksTo(head.inlets), linksTo(head.outlets));
        checkLinks();
        operations_.resolvePhiEdges(blocks_);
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

    // A word spelled like an end word does not end the block when the tokenizer finds a definition
    // there, so values may bear such names.
    bool at(EndWords ends) const { return std::ranges::count(ends, tokens_.peek()) != 0 && !tokens_.atDefinition(); }

    // Bounds the recursion, so that deeply nested input throws instead of exhausting the stack.
    // Callers count down only on success; after a throw the reader is not used again.
    void descend() { TARN_CHECK(++depth_ <= Tokenizer::kMaxDepth, "Blocks are nested too deeply"); }

    BlockPtr deserializeAtLeastOneBlock(EndWords ends) {
        descend();
        // Stays null if an end word comes at once, despite the method's name. Callers that need a
        // block must check.
        BlockPtr pSequence;
        while (!at(ends)) appendToSequence(pSequence, deserializeBlock());
        --depth_;
        return pSequence;
    }

    BlockPtr deserializeBlock() {
        if (tokens_.accept(Words::ifTag_)) return deserializeIfBlock();
        if (tokens_.accept(Words::selectionTag_)) return deserializeSelectionBlock();
        if (tokens_.accept(Words::forTag_)) return deserializeLoopAfterTest(deserializeExpression(kEndsInLoop), true);
        if (tokens_.accept(Words::whileTag_))
            return deserializeLoopAfterTest(deserializeExpression(kEndsInLoop), false);
        if (tokens_.accept(Words::doTag_)) return deserializeDoLoopBlock();
        // A word that opens no known block throws, so the loops that call this cannot stall on it.
        if (!tokens_.accept(Words::basicBlockTag_)) tokens_.failAtToken("Unexpected block opening token ");
        const BlockPtr pBlock = deserializeBasicBlockNaked(kEndsOfBasicBlock);
        tokens_.expectToken(Words::endBasicBlockTag_);
        return pBlock;
    }

    /// A test or an iteration block: a sequence, or one basic block in its short form.
    BlockPtr deserializeExpression(EndWords ends) {
        // In the short form the next word is the block's own name. An opening word in its place
        // means that a sequence follows.
        const std::string_view first = tokens_.peek();
        return first == Words::selectionTag_ || first == Words::basicBlockTag_ ? deserializeAtLeastOneBlock(ends)
                                                                               : deserializeBasicBlockNaked(ends);
    }

    /// A basic block without its opening and closing words.
    BasicBlockPtr deserializeBasicBlockNaked(EndWords ends) {
        const BasicBlockPtr pBlock = BasicBlock::create(tokens_.name(), pFunction_);
        // Braced initialization evaluates from left to right, so inlets are read before outlets,
        // as the text has them. With an ordinary function call the order would be unspecified.
        heads_.push_back({pBlock, deserializeNames(Words::inletsTag_), deserializeNames(Words::outletsTag_)});
        while (!at(ends)) pBlock->addOperation(operations_.deserializeInstruction());
        // Jumps, links and phi edges refer to blocks by name, so a second block of the same name
        // in the function throws.
        TARN_CHECK(blocks_.try_emplace(pBlock->name(), pBlock).second,
                   "currentFunctionBasicBlocks_.find(pBasicBlockInConstruction_->name()) == "
                   "currentFunctionBasicBlocks_.end()");
        return pBlock;
    }

    /// "word(a, b, ...)", if it comes next.
    TarnVector<TarnString> deserializeNames(std::string_view word) {
        TarnVector<TarnString> names;
        if (!tokens_.acceptForm(word)) return names;
        while (!tokens_.accept(")")) {
            // Commas are skipped wherever they stand, so `(a, b,)` gives the same two names as
            // `(a, b)`.
            if (!tokens_.accept(",")) names.push_back(tokens_.name());
        }
        return names;
    }

    /// The passes walk the links as the control flow, so they must be the one that the jumps and branches make: a
    /// block's outlets are their targets, each named once, and its inlets are the blocks that name it as an outlet.
    void checkLinks() const {
        // Collects for each target the blocks that lead to it. If A branches to B and C, A must
        // list the outlets B, C, and both B and C must list A as an inlet.
        TarnHashMap<TarnString, TarnVector<TarnString>> leadingTo;
        for (const auto& [pBlock, inlets, outlets] : heads_) {
            const TarnVector<TarnString> targets = targetsOf(*pBlock);
            // Compared in order: outlets have to appear in the order in which the operations first
            // name them. `linksTo` has already found each outlet among the blocks, so a match also
            // shows that the targets exist.
            if (outlets != targets) failAtLinks("outlets", *pBlock, "the targets of its jumps and branches");
            for (const TarnString& target : targets) leadingTo[target].push_back(pBlock->name());
        }
        for (const auto& [pBlock, inlets, outlets] : heads_) {
            // Inlets may come in any order, so both lists are sorted first. A block that nothing
            // leads to gets an empty list and must state no inlets. Moving the list out is fine
            // because block names are unique.
            TarnVector<TarnString> listed = inlets, sources = std::move(leadingTo[pBlock->name()]);
            std::ranges::sort(listed);
            std::ranges::sort(sources);
            if (listed != sources) failAtLinks("inlets", *pBlock, "the blocks that jump or branch to it");
        }
    }

    static TarnVector<TarnString> targetsOf(const BasicBlock& block) {
        TarnVector<TarnString> targets;
        for (const ValuePtr& pOperation : block.operations()) {
            if (!hasOpcode(pOperation, Instruction::Jump) && !hasOpcode(pOperation, Instruction::Branch)) continue;
            for (const ValuePtr& pOperand : as<Instruction>(pOperation)->operands()) {
                const auto* pLabel = as<BasicBlockValue>(pOperand);
                // Operands that are not labels, such as a condition, are passed over. A branch
                // with the same label twice counts as one target.
                if (pLabel && std::ranges::find(targets, pLabel->targetBlockName()) == targets.end())
                    targets.push_back(pLabel->targetBlockName());
            }
        }
        return targets;
    }

    [[noreturn]] static void failAtLinks(const char* links, const BasicBlock& block, const char* expected) {
        TARN_FAIL(TarnString("The ") + links + " of block " + block.name() + " are not " + expected);
    }

    // Turns names into weak links, so blocks that point at each other in a loop do not keep each
    // other alive. A name that no block in this function bears throws.
    BasicBlock::Links linksTo(const TarnVector<TarnString>& names) const {
        BasicBlock::Links links;
        for (const TarnString& name : names) {
            const auto found = blocks_.find(name);
            TARN_CHECK(found != blocks_.end(), "j != currentFunctionBasicBlocks_.end()");
            links.emplace_back(found->second);
        }
        return links;
    }

    BlockPtr deserializeIfBlock() {
        const BlockPtr pTest = deserializeExpression(kEndsInIf);
        BlockPtr pOnTrue;
        BlockPtr pOnFalse;
        while (!tokens_.accept(Words::endIfTag_)) {
            // The part before stops only at one of the three words in `kEndsInIf`, and the closing
            // one is handled by the loop condition, so this is the word of one arm or the other.
            // The arms may come in either order.
            const std::string_view word = tokens_.getNextToken();
            BlockPtr& pArm = word == Words::thenTag_ ? pOnTrue : pOnFalse;
            if (pArm) failAtRepeatedArm(word);
            pArm = deserializeAtLeastOneBlock(kEndsInIf);
        }
        // The true arm is required; a missing or empty false arm stays null.
        TARN_CHECK(pOnTrue, "pTestBlock && pTrueBlock");
        return IfBlock::create(pFunction_, pTest, pOnTrue, pOnFalse);
    }

    [[noreturn]] static void failAtRepeatedArm(std::string_view word) {
        TARN_FAIL("Unexpected token " + TarnString(word));
    }

    // The parts have a fixed order, unlike the arms of an if. Each stops at any word of the
    // selection, and `expectToken` then insists on the right one.
    BlockPtr deserializeSelectionBlock() {
        const BlockPtr pTest = deserializeAtLeastOneBlock(kEndsInSelection);
        tokens_.expectToken(Words::selectionTrueTag_);
        const BlockPtr pOnTrue = deserializeAtLeastOneBlock(kEndsInSelection);
        tokens_.expectToken(Words::selectionFalseTag_);
        const BlockPtr pOnFalse = deserializeAtLeastOneBlock(kEndsInSelection);
        tokens_.expectToken(Words::selectionCompleteTag_);
        // The final block has no opening or closing words of its own, so the one that ends the
        // selection ends it too.
        const BasicBlockPtr pFinal = deserializeBasicBlockNaked(kEndsInSelection);
        tokens_.expectToken(Words::endSelectionTag_);
        return SelectionBlock::create(pFunction_, pTest, pOnTrue, pOnFalse, pFinal);
    }

    /// The rest of a "for" or "while" loop.
    BlockPtr deserializeLoopAfterTest(const BlockPtr& pTest, bool bFor) {
        const BlockPtr pBody = tokens_.accept(Words::bodyTag_) ? deserializeAtLeastOneBlock(kEndsInLoop) : nullptr;
        // An iteration part after a "while" test is not accepted here, so its word then fails the
        // check of the closing word below.
        const BlockPtr pStep =
            bFor && tokens_.accept(Words::iterationTag_) ? deserializeExpression(kEndsInLoop) : nullptr;
        // The closing word must match the opening one: a "for" loop that ends with the word for
        // "while" throws.
        TARN_CHECK(tokens_.accept(bFor ? Words::endForTag_ : Words::endWhileTag_), "s == loopEndTag");
        return LoopBlock::create(LoopBlock::TestFirst, pFunction_, pTest, pBody, pStep);
    }

    /// A "while" here opens either this loop's test or a loop in its body; only the word after the test tells which.
    BlockPtr deserializeDoLoopBlock() {
        // Counts a level itself, since it calls `deserializeBlock` directly and not through
        // `deserializeAtLeastOneBlock`.
        descend();
        BlockPtr pBody;
        for (;;) {
            if (!tokens_.accept(Words::whileTag_)) {
                appendToSequence(pBody, deserializeBlock());
                continue;
            }
            // The test is read once, before its owner is known. In `do A while T body B endwhile
            // while U enddo`, T is followed by a body, so it starts an inner loop; U is followed
            // by the end of the do loop and becomes its test.
            const BlockPtr pTest = deserializeExpression(kEndsInLoop);
            if (tokens_.accept(Words::endDoTag_)) {
                --depth_;
                return LoopBlock::create(LoopBlock::TestLast, pFunction_, pTest, pBody, nullptr);
            }
            // The inner loop joins the body, and the search for this loop's own test goes on.
            appendToSequence(pBody, deserializeLoopAfterTest(pTest, false));
        }
    }

    Tokenizer& tokens_;
    FunctionPtr pFunction_;
    OperationReader operations_;
    // Holds the basic blocks at all depths, since a jump may lead to a block anywhere in the
    // function.
    BlocksByName blocks_;
    TarnVector<Head> heads_;
    int depth_ = 0;
};

FunctionPtr deserializeHead(Tokenizer& tokens, const ModulePtr& pModule) {
    const TypePtr pReturnType = deserializeType(tokens);
    const TarnString name = tokens.name();
    TypeVector argumentTypes;
    TarnVector<Identifier> argumentIds;
    tokens.expectToken("(");
    while (!tokens.accept(")")) {
        // Without this check, input that stops inside the parentheses would be reported by
        // whichever read came next.
        TARN_CHECK(!tokens.atEnd(), "s != TarnString()");
        if (tokens.accept(",")) continue;
        argumentTypes.push_back(deserializeType(tokens));
        argumentIds.push_back(tokens.deserializeIdentifier(name));
    }
    // The function starts without a body; `deserializeFunction` sets it once it has been read.
    return Function::create(name, pReturnType, argumentTypes, argumentIds, pModule, false);
}

}  // namespace

// `callees` is passed through to the operation reader. Nothing here resolves its entries, so that
// is left to the caller.
void deserializeFunction(Tokenizer& tokens, const ModulePtr& pModule, TarnVector<PendingOperand>& callees) {
    const FunctionPtr pFunction = deserializeHead(tokens, pModule);
    pFunction->setBody(BodyReader(tokens, pFunction, callees).read());
}

}  // namespace Tarn::DazedIdarodar::ir
