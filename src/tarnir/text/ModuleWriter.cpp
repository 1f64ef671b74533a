// The text of blocks, functions and modules.

#include <sstream>

#include "tarnir/model/Model.h"
#include "tarnir/text/Writing.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

using namespace Writing;
using Words = VKIRConstants;

// Writes a block tree by recursion, in the layout that the function reader parses. The context
// must not be null, as it is dereferenced for each line's indentation; the callers pass it through
// `orDefault`.
class BlockWriter {
public:
    BlockWriter(std::ostream& out, SerializationContextPtr pContext) : out_(out), pContext_(std::move(pContext)) {}

    void write(const Block& block) {
        switch (block.kind()) {
            case Block::Kind::Basic:
                naked(Words::basicBlockTag_, *as<BasicBlock>(&block));
                line(Words::endBasicBlockTag_);
                break;
            case Block::Kind::Multi:
                // A sequence has no words of its own. Its children appear at the same level, and a
                // sequence inside a sequence leaves no trace in the text.
                for (const BlockPtr& pBlock : block.children()) write(*pBlock);
                break;
            case Block::Kind::If: writeIf(*as<IfBlock>(&block)); break;
            case Block::Kind::Selection: writeSelection(*as<SelectionBlock>(&block)); break;
            case Block::Kind::Loop: writeLoop(*as<LoopBlock>(&block)); break;
        }
    }

    /// The block, if there is one, one level deeper.
    void nested(const BlockPtr& pBlock) {
        // The extra four blanks last as long as this frame. Its destructor restores the old
        // indentation even if writing the block throws.
        const ScopedFrame frame(*pContext_, kIndentStep);
        if (pBlock) write(*pBlock);
    }

private:
    void writeIf(const IfBlock& block) {
        expression(Words::ifTag_, block.testBlock());
        section(Words::thenTag_, block.trueBlock());
        // The else part is left out when there is no false block, and the reader gives back a null
        // block for a missing part.
        if (block.falseBlock()) section(Words::elseTag_, block.falseBlock());
        line(Words::endIfTag_);
    }

    // The test gets a line and a level of its own here, unlike the tests of ifs and loops. The
    // final block is dereferenced unchecked, so it must exist. It has no closing word of its own;
    // the one that ends the selection closes it.
    void writeSelection(const SelectionBlock& block) {
        section(Words::selectionTag_, block.testBlock());
        section(Words::selectionTrueTag_, block.trueBlock());
        section(Words::selectionFalseTag_, block.falseBlock());
        naked(Words::selectionCompleteTag_, *block.finalBlock());
        line(Words::endSelectionTag_);
    }

    void writeLoop(const LoopBlock& loop) {
        loop.loopOrganization() == LoopBlock::TestLast ? serializeDoWhile(loop) : serializeForOrWhileDo(loop);
    }

    // The test follows the body, and the closing word right after it is what tells the reader that
    // this test belongs to the do loop and not to a while loop inside the body.
    void serializeDoWhile(const LoopBlock& loop) {
        section(Words::doTag_, loop.bodyBlock());
        expression(Words::whileTag_, loop.testBlock());
        line(Words::endDoTag_);
    }

    void serializeForOrWhileDo(const LoopBlock& loop) {
        // The iteration block alone decides between the two forms. A loop read as "for" without an
        // iteration part is thus written back as "while", with the same blocks.
        const bool bFor = loop.iterationBlock() != nullptr;
        expression(bFor ? Words::forTag_ : Words::whileTag_, loop.testBlock());
        // A missing body leaves out the word as well, and the reader takes its absence for a null
        // body.
        if (loop.bodyBlock()) section(Words::bodyTag_, loop.bodyBlock());
        if (bFor) expression(Words::iterationTag_, loop.iterationBlock());
        line(bFor ? Words::endForTag_ : Words::endWhileTag_);
    }

    void line(const char* word) {
        pContext_->indent(out_);
        out_ << word << '\n';
    }

    /// The word on a line of its own, then the block.
    void section(const char* word, const BlockPtr& pBlock) {
        line(word);
        nested(pBlock);
    }

    /// A test or an iteration block, in the short form when it is a single basic block.
    void expression(const char* word, const BlockPtr& pBlock) {
        // The short form puts the block's name right after the word, where a sequence would begin
        // on a new line with a block's opening word. The reader tells the two apart by that first
        // word.
        if (const BasicBlock* pBasic = as<BasicBlock>(pBlock)) return naked(word, *pBasic);
        section(word, pBlock);
    }

    /// The word and the block's head on one line, then its operations, and no closing line.
    void naked(const char* word, const BasicBlock& block) {
        pContext_->indent(out_);
        out_ << word << ' ' << block.name();
        // Inlets come before outlets because the reader looks for them in that order.
        links(Words::inletsTag_, block.inlets());
        links(Words::outletsTag_, block.outlets());
        out_ << '\n';
        // Operations sit one level deeper than the head. Each writes its own indentation and line
        // end.
        const ScopedFrame frame(*pContext_, kIndentStep);
        for (const ValuePtr& pOperation : block.operations()) pOperation->serialize(out_, pContext_);
    }

    void links(const char* word, const BasicBlock::Links& blocks) {
        // An empty list is left out altogether, which reads back as an empty list.
        if (blocks.empty()) return;
        writeList(out_ << ' ' << word, "(", blocks, ")", [&](const WeakPtr<BasicBlock>& pLink) {
            // Links are weak pointers, so a block still listed here but already destroyed makes
            // the writing throw.
            const BasicBlockPtr pLinkedBlock = pLink.lock();
            TARN_CHECK(pLinkedBlock, "pLinkedBlock");
            out_ << pLinkedBlock->name();
        });
    }

    std::ostream& out_;
    SerializationContextPtr pContext_;
};

// The form that globals and arguments share: the type, a blank and the identifier, with no line
// end.
void writeDeclaration(std::ostream& out, const Value& value, const SerializationContextPtr& pContext) {
    value.id().serialize(out << *value.type() << ' ', pContext);
}

/// One argument a line, each aligned with the first.
void writeHead(std::ostream& out, const Function& function, const SerializationContextPtr& pContext) {
    // The opening is written to a string first because its length is needed as indentation. If it
    // takes 22 characters, the second and later arguments start after 22 blanks, right below the
    // first.
    std::ostringstream opening;
    opening << *function.returnType() << ' ' << function.name() << '(';
    out << opening.view();
    const ScopedFrame frame(*pContext, static_cast<int>(opening.view().size()));
    for (const ArgumentPtr& pArgument : function.arguments()) {
        // The separator and line break go before each argument but the first. With no arguments
        // the loop does not run, so `front()` is never called on an empty list.
        if (pArgument != function.arguments().front()) pContext->indent(out << ",\n");
        writeDeclaration(out, *pArgument, pContext);
    }
    out << ")\n";
}

// One global a line, ended by a semicolon. The use count comes before the semicolon and appears
// only if the context asks for it.
void writeGlobals(std::ostream& out, const Module& module, const SerializationContextPtr& pContext) {
    const ScopedFrame frame(*pContext, kIndentStep);
    for (const VariableValuePtr& pGlobal : module.globals()) {
        pContext->indent(out);
        writeDeclaration(out, *pGlobal, pContext);
        writeUseCount(out, *pGlobal, pContext);
        out << ";\n";
    }
}

}  // namespace

// Without a context the block is written from column zero with the default options.
void Block::serialize(std::ostream& out, const SerializationContextPtr& pContext) const {
    BlockWriter(out, orDefault(pContext)).write(*this);
}

void Function::serialize(std::ostream& out, const SerializationContextPtr& pGivenContext) const {
    const SerializationContextPtr pContext = orDefault(pGivenContext);
    writeHead(out, *this, pContext);
    // The head is already in the stream when a missing body throws.
    TARN_CHECK(pBody_, "Not clear we're going to allow function declarations serialized in tarn-ir");
    out << Words::bodyTag_ << '\n';
    BlockWriter(out, pContext).nested(pBody_);
    out << Words::endBodyTag_ << '\n';
}

// One context serves the whole module, so the options the caller set hold for the globals and for
// each function. The sections come in a fixed order: name, transformations, globals, functions.
void Module::serialize(std::ostream& out, const SerializationContextPtr& pGivenContext) const {
    const SerializationContextPtr pContext = orDefault(pGivenContext);
    out << Words::moduleTag_ << ": " << name_ << "\n\n";
    out << Words::transformationsTag_ << ":\n    " << transformationProfile_ << "\n\n";
    out << Words::globalsTag_ << ":\n";
    writeGlobals(out, *this, pContext);
    out << '\n' << Words::functionsTag_ << ":\n\n";
    for (const FunctionPtr& pFunction : functions_) {
        pFunction->serialize(out, pContext);
        out << '\n';
    }
}

// The null context is replaced by a default one inside `serialize`, so identifiers in the block
// appear without their scopes.
std::ostream& operator<<(std::ostream& out, const Block& block) {
    block.serialize(out, nullptr);
    return out;
}

std::ostream& operator<<(std::ostream& out, const Function& function) {
    function.serialize(out, nullptr);
    return out;
}

std::ostream& operator<<(std::ostream& out, const Module& module) {
    module.serialize(out, nullptr);
    return out;
}

}  // namespace Tarn::DazedIdarodar::ir
