/*
 * Carries out preprocessor directives, with token_ as the reading position that the handlers
 * share. readDirectiveLine reads the name, dispatch runs the handler, and what the handler leaves
 * on the line is skipped, so handlers may return early. Open conditionals form a stack:
 * skipConditional consumes the lines of a group that is turned off, while a taken group is left
 * for the caller to read until its #elif, #else or #endif comes up as a directive. Macro
 * definitions are kept in input_, which conditions consult as well.
 */
#include "parser/preprocessor/Directives.h"

#include <algorithm>
#include <utility>

#include "parser/Message.h"
#include "parser/preprocessor/Condition.h"
#include "parser/preprocessor/Settings.h"
#include "parser/preprocessor/Spelling.h"

namespace Tarn::DazedIdarodar {
namespace {

constexpr size_t kMaxConditionalDepth = 64;
constexpr size_t kMaxMacroParameters = 64;

/// Names and floats in the bodies are not compared.
bool definitionsMatch(const MacroDefinition& a, const MacroDefinition& b) {
    const auto tokensMatch = [](const PreprocessorToken& x, const PreprocessorToken& y) {
        return x.code == y.code && x.intValue == y.intValue;
    };
    return a.parameters == b.parameters && std::ranges::equal(a.body, b.body, tokensMatch);
}

}  // namespace

void Directives::readDirectiveLine() {
    // A copy, because the handler moves token_ on while the name is still needed for the flags
    // below. The flags change only after dispatch, so handleVersionDirective sees the state left
    // by earlier lines.
    const PreprocessorToken name = advance();
    if (name.code == PpIdentifier) dispatch(name.atom);
    skipRestOfLine();

    // The front end puts the host's definitions and a #line before every source. They are not the author's statements.
    const bool bEndsHostPrefix = bOnlyDefinitionsSeen_ && name.is(AtomLine);
    bStatementSeen_ = !bEndsHostPrefix && !name.is(AtomVersion);
    bOnlyDefinitionsSeen_ &= name.is(AtomDefine);
}

void Directives::noteStatement() {
    bStatementSeen_ = true;
    bOnlyDefinitionsSeen_ = false;
}

void Directives::dispatch(Atom directive) {
    switch (directive) {
        case AtomDefine: return handleDefineDirective();
        case AtomUndef: return handleUndefDirective();
        case AtomIf: return handleIfDirective();
        case AtomIfdef: return handleIfdefDirective(true);
        case AtomIfndef: return handleIfdefDirective(false);
        case AtomElif: return handleElifDirective();
        case AtomElse: return handleElseDirective();
        case AtomEndif: return handleEndifDirective();
        case AtomLine: return handleLineDirective();
        case AtomError: return handleErrorDirective();
        case AtomPragma: return handlePragmaDirective();
        case AtomVersion: return handleVersionDirective();
        case AtomExtension: return handleExtensionDirective();
        default: return reportError(message(" Invalid Directive ", tokenText()));
    }
}

// ---- The end of a directive's line ----

TSourceLoc Directives::locOfEndedLine() const {
    return context_.locOfLine(token_);
}

// A directive's problems are its line's, even those that show only at its end.
void Directives::reportError(std::string_view message) {
    context_.reportError(locOfEndedLine(), message);
}

void Directives::reportSyntaxError(std::string_view message) {
    context_.reportSyntaxError(locOfEndedLine(), message);
}

void Directives::skipRestOfLine() {
    while (!token_.endsLine()) advance();
}

/// Ends the directive here: what follows on its line is read as ordinary tokens.
void Directives::leaveRestOfLine() {
    token_ = {PpNewline};
}

void Directives::warnOfExtraTokens(std::string_view directive) {
    if (token_.code == PpNewline) return;
    context_.reportWarning(
        message("unexpected tokens following ", directive, " preprocessor directive - expected a newline"));
    skipRestOfLine();
}

void Directives::expectEndOfLine(std::string_view directive) {
    if (token_.code != PpNewline) reportSyntaxError(directive);
}

bool Directives::reportIfEmpty(std::string_view directive) {
    if (token_.endsLine()) reportSyntaxError(directive);
    return token_.endsLine();
}

// ---- Conditional groups ----

bool Directives::openConditional() {
    // Pushed before the limit is checked, so that a conditional nested too deeply still has an
    // entry for its #endif to pop.
    conditionals_.emplace_back();
    if (conditionals_.size() <= kMaxConditionalDepth) return true;
    reportSyntaxError("max #if nesting depth exceeded");
    leaveRestOfLine();
    return false;
}

/// Evaluates the condition that starts at the current token. A malformed one leads into its group.
bool Directives::isGroupTaken() {
    const std::optional<int> value = evaluateCondition(context_, input_, token_);
    warnOfExtraTokens("the");
    // An empty optional compares unequal to 0, which is how a malformed condition counts as true.
    return value != 0;
}

/// False, with a report, when the innermost conditional has had its `#else`.
bool Directives::checkElseNesting() {
    // Tests for an earlier #else and records this one in a single step, so call it once per #else.
    // With no conditional open it returns true and leaves the mismatch to the caller.
    if (conditionals_.empty() || !std::exchange(conditionals_.back().bElseSeen, true)) return true;
    reportSyntaxError("#else after a #else");
    return false;
}

void Directives::handleIfDirective() {
    // evaluateCondition expects the first token of the expression, and token_ is still the
    // directive's name.
    advance();
    if (openConditional() && !isGroupTaken()) skipConditional(SkipTo::nextBranch);
}

void Directives::handleIfdefDirective(bool bWanted) {
    const PreprocessorToken name = advance();
    // The conditional is opened before the name is checked, so that even a malformed directive
    // pairs with its #endif. Its group is then read as if taken.
    if (!openConditional()) return;
    if (name.code != PpIdentifier) return reportSyntaxError(bWanted ? "ifdef" : "ifndef");

    advance();
    warnOfExtraTokens("#ifdef");
    const bool bDefined = input_.lookUp(name.atom) != nullptr;
    if (bDefined != bWanted) skipConditional(SkipTo::nextBranch);
}

// An #elif or #else that is read, not skipped, follows the group that was taken: no later one is.
void Directives::handleElifDirective() {
    // Skipping follows even after a mismatch. With an empty stack, it ends at the first #endif
    // that does not close a conditional opened meanwhile.
    if (conditionals_.empty()) reportSyntaxError("#elif mismatch");
    skipConditional(SkipTo::endif);
}

void Directives::handleElseDirective() {
    if (!checkElseNesting()) {
        // A second #else drops all open conditionals, not just the innermost, and reading resumes
        // without skipping.
        conditionals_.clear();
        return leaveRestOfLine();
    }
    if (conditionals_.empty()) reportSyntaxError("#else mismatch");
    advance();
    warnOfExtraTokens("#else");
    skipConditional(SkipTo::endif);
}

void Directives::handleEndifDirective() {
    if (conditionals_.empty()) return reportSyntaxError("#endif mismatch");
    conditionals_.pop_back();
}

/// Skips lines until the current token is a directive's name. False at the end of input.
bool Directives::skipToNextDirective() {
    for (;;) {
        skipRestOfLine();
        if (token_.code == PpEndOfInput) return false;
        // The second read happens only behind a "#". Otherwise token_ stays on the line's first
        // token, which may be its newline, and the next pass skips from there without losing a
        // line.
        if (advance().code == '#' && advance().code == PpIdentifier) return true;
    }
}

void Directives::skipConditional(SkipTo target) {
    // The depth tells this conditional's branches from nested ones. Starting at depth 1, a nested
    // #if makes it 2, so the nested #else is passed over; its #endif restores 1, and the next
    // #else can end the skipping.
    const size_t ownDepth = conditionals_.size();
    while (skipToNextDirective()) {
        const bool bOwn = conditionals_.size() == ownDepth;
        const bool bCandidate = bOwn && target == SkipTo::nextBranch;
        switch (token_.atom) {
            case AtomIf:
            case AtomIfdef:
            // Nested conditions are not evaluated; the entry only keeps the #endif count right and
            // remembers an #else.
            case AtomIfndef: conditionals_.emplace_back(); break;
            case AtomEndif:
                // bOwn was taken before this pop, so it tells whether the #endif closes the
                // conditional being skipped.
                if (!conditionals_.empty()) conditionals_.pop_back();
                if (bOwn) return;
                break;
            case AtomElse:
                // Runs for nested conditionals too, so a repeated #else is reported even in
                // skipped text.
                checkElseNesting();
                if (!bCandidate) break;
                advance();
                return warnOfExtraTokens("#else");
            case AtomElif:
                // A condition is evaluated only while a branch is still wanted. Once a group has
                // been taken, later ones are passed over unread.
                if (!bCandidate) break;
                advance();
                if (isGroupTaken()) return;
                break;
        }
    }
}

// ---- Macros ----

void Directives::handleDefineDirective() {
    const PreprocessorToken name = advance();
    if (name.code != PpIdentifier) return reportSyntaxError("#define");

    MacroDefinition macro;
    advance();
    // A "(" with a nonzero intValue begins the body of an object-like macro, not a parameter list.
    macro.bFunctionLike = token_.code == '(' && !token_.intValue;
    if (macro.bFunctionLike && !readMacroParameters(macro.parameters)) return reportSyntaxError("#define");
    macro.body = readMacroBody();

    // Checked once the whole line is read: 64 parameters are accepted, while a macro with 65 is
    // reported and not defined.
    if (macro.parameters.size() > kMaxMacroParameters) {
        reportError(message(" Too many parameters in Macro ", context_.textOf(name)));
        return;
    }
    // Repeating a matching definition is silent. A different one is reported and still replaces
    // the earlier one below.
    if (const MacroDefinition* pEarlier = input_.lookUp(name.atom); pEarlier && !definitionsMatch(*pEarlier, macro)) {
        reportError(message(" Macro Redefined ", context_.textOf(name)));
    }
    input_.define(name.atom, std::move(macro));
}

/// Reads from the "(" to the token behind the ")". False when the list is malformed.
bool Directives::readMacroParameters(TarnVector<Atom>& parameters) {
    if (advance().code != ')') {
        for (;; advance()) {
            if (token_.code != PpIdentifier) return false;
            parameters.push_back(token_.atom);
            if (advance().code != ',') break;
        }
        if (token_.code != ')') return false;
    }
    advance();
    return true;
}

TokenStream Directives::readMacroBody() {
    TokenStream body;
    while (!token_.endsLine()) {
        const PreprocessorToken token = token_;
        advance();
        // A backslash right before the newline joins the next line to the body, and neither token
        // is kept. Any other backslash stays in the body.
        if (token.code == '\\' && token_.code == PpNewline) {
            advance();
        } else {
            body.push_back(token);
        }
    }
    return body;
}

void Directives::handleUndefDirective() {
    if (advance().code != PpIdentifier) return reportSyntaxError("#undef");
    input_.undefine(token_.atom);
    advance();
    expectEndOfLine("#undef");
}

// ---- Everything else ----

/// The directive's own newline is read after the line is set, so `#line N` makes the next line N + 1.
void Directives::handleLineDirective() {
    advance();
    if (reportIfEmpty("#line")) return;
    if (token_.code != PpIntConstant) return reportSyntaxError("#line");

    // Must be set before the next advance, which may read the newline.
    context_.currentSourceLoc.line = intValueOf(tokenText());
    if (advance().code == PpIntConstant) {
        context_.currentSourceLoc.inputStringId = intValueOf(tokenText());
        advance();
    }
    expectEndOfLine("#line");
}

void Directives::handleErrorDirective() {
    // Each word gets a leading space, so the tokens stay apart in the message whatever spacing the
    // source had.
    TarnString words;
    while (!advance().endsLine()) words.append(" ").append(tokenText());
    reportError(words);
}

void Directives::handlePragmaDirective() {
    advance();
    if (reportIfEmpty("#pragma")) return;

    TarnVector<std::string_view> words;
    for (; !token_.endsLine(); advance()) words.push_back(tokenText());
    applyPragma(context_, locOfEndedLine(), words);
}

void Directives::handleVersionDirective() {
    advance();
    // Checking goes on after this report, so a misplaced directive with an unsupported number gets
    // both messages.
    if (bStatementSeen_) reportError("#version must occur before any other statement in the program");
    if (reportIfEmpty("#version")) return;

    if (token_.code != PpIntConstant) {
        reportSyntaxError("#version");
    } else if (intValueOf(tokenText()) != kSupportedVersion) {
        reportError("Version number not supported by GL2");
    }
    advance();
    expectEndOfLine("#version");
}

void Directives::handleExtensionDirective() {
    if (advance().endsLine()) return reportError("extension name not specified");
    if (token_.code != PpIdentifier) reportSyntaxError("#extension");

    // This view is used after two more tokens have been read, so it must refer to text that
    // outlives token_'s current value.
    const std::string_view extension = tokenText();
    if (advance().code != ':') return reportError("':' missing after extension name");
    if (advance().code != PpIdentifier) return reportError("behavior for extension not specified");
    setExtensionBehavior(context_, extension, tokenText());
    advance();
    expectEndOfLine("#extension");
}

}  // namespace Tarn::DazedIdarodar
