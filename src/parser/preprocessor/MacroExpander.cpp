/*
 * Hands out preprocessor tokens from a stack of recorded token lists, and from the source text
 * once that stack is empty. macroExpand() replaces a name by pushing its expansion, which later
 * calls of scan() read back, so macros inside an expansion are found when the caller passes those
 * names in turn. Arguments are expanded beforehand on the same stack, behind a source that stops
 * reading at its end. A macro stays busy while its expansion is on the stack. Giving up sets the
 * shared inputStopFlag, after which scan() returns the end of input.
 */
#include "parser/preprocessor/MacroExpander.h"

#include <algorithm>

#include "common/NumberText.h"
#include "parser/Message.h"

namespace Tarn::DazedIdarodar {
namespace {

/// A few lines of macros can double a text again and again; this bounds the time and memory they may take.
constexpr size_t kMaxRecordedTokens = size_t{1} << 21;

}  // namespace

MacroExpander::MacroExpander(PreprocessorContext& context, std::string_view source)
    : context_(context), tokenizer_(context, source) {}

// An expansion is popped when a scan finds it used up, not when its last token is handed out. So a
// macro whose body ends in its own name is still busy when that name is looked at, and a call may
// begin in an expansion and take its "(" from the text behind it.
PreprocessorToken MacroExpander::scan() {
    if (context_.inputStopFlag) return {};
    for (; !sources_.empty(); popSource()) {
        InputSource& source = sources_.back();
        if (source.position < source.tokens.size()) return source.tokens[source.position++];
        // The source stays on the stack, so further reads meet the same end until
        // prescanMacroArgument() removes it.
        if (source.bEndsInput) return {};
    }
    return tokenizer_.scanSourceText();
}

void MacroExpander::popSource() {
    if (MacroSymbol* pMacro = sources_.back().pMacro) pMacro->bBusy = false;
    sources_.pop_back();
}

void MacroExpander::ungetToken(const PreprocessorToken& token) {
    // The end of input needs no putting back, because the next scan meets it again.
    if (token.code != PpEndOfInput) sources_.push_back({.tokens = {token}});
}

void MacroExpander::pushInteger(int value) {
    ungetToken({PpIntConstant, context_.atoms.lookUpAddAtom(toText(value)), value});
}

const MacroDefinition* MacroExpander::lookUp(Atom name) const {
    const auto found = macroScope_.find(name);
    return found == macroScope_.end() || found->second.bUndefined ? nullptr : &found->second.definition;
}

void MacroExpander::define(Atom name, MacroDefinition definition) {
    MacroSymbol& symbol = macroScope_[name];
    symbol.definition = std::move(definition);
    symbol.bUndefined = false;
}

void MacroExpander::undefine(Atom name) {
    // The entry stays in macroScope_, so macroExpand() finds the name and returns false where a
    // name never defined could become 0.
    if (lookUp(name)) macroScope_[name].bUndefined = true;
}

bool MacroExpander::macroExpand(Atom name, bool bUndefinedAsZero) {
    switch (name) {
        case AtomLineMacro: pushInteger(context_.currentSourceLoc.line); return true;
        case AtomFileMacro: pushInteger(context_.currentSourceLoc.inputStringId); return true;
        case AtomVersionMacro: pushInteger(kSupportedVersion); return true;
    }

    const auto found = macroScope_.find(name);
    if (found == macroScope_.end()) {
        if (bUndefinedAsZero) pushInteger(0);
        return bUndefinedAsZero;
    }
    MacroSymbol& symbol = found->second;
    if (symbol.bUndefined || symbol.bBusy) return false;

    TarnVector<TokenStream> arguments;
    if (symbol.definition.bFunctionLike) {
        // A function-like macro without a "(" behind it stands for itself. A newline is a token
        // too, so a "(" on the next line starts no call.
        if (const PreprocessorToken next = scan(); next.code != '(') {
            ungetToken(next);
            return false;
        }
        auto collected = collectArguments(name, symbol.definition.parameters.size());
        // The tokens of the call are already consumed, so the name counts as replaced, by nothing.
        if (!collected) return true;
        arguments = std::move(*collected);
        for (TokenStream& argument : arguments) argument = prescanMacroArgument(std::move(argument));
    }

    // An empty expansion is pushed as well; the next scan() pops it and clears the busy flag.
    sources_.push_back({.tokens = substitute(symbol.definition, arguments), .pMacro = &symbol});
    symbol.bBusy = true;
    return true;
}

/// Reads a call from behind its "(" and gives one stream for each parameter, or nothing when the input ends first.
std::optional<TarnVector<TokenStream>> MacroExpander::collectArguments(Atom name, size_t parameterCount) {
    TarnVector<TokenStream> arguments(1);
    int depth = 0;
    for (PreprocessorToken token = scan(); depth > 0 || token.code != ')'; token = scan()) {
        if (token.code == PpEndOfInput) {
            // When inputStopFlag caused the end, the run is being stopped and no call error is
            // added.
            if (!context_.inputStopFlag) reportCallError("EOF in Macro ", name);
            return std::nullopt;
        }
        depth += (token.code == '(') - (token.code == ')');
        // F(a,(b,c)) gives the two streams "a" and "(b,c)", because the inner comma is met at
        // depth 1.
        if (depth == 0 && token.code == ',') {
            arguments.emplace_back();
        } else {
            record(arguments.back(), token);
        }
    }

    // F() leaves one empty stream, which counts as no argument, so a macro without parameters
    // accepts it.
    if (arguments.size() == 1 && arguments.front().empty()) arguments.clear();
    if (arguments.size() < parameterCount) reportCallError("Too few args in Macro ", name);
    if (arguments.size() > parameterCount) reportCallError("Too many args in Macro ", name);
    // After a wrong count the call still goes on: missing arguments become empty and extra ones
    // are dropped, so that substitute() finds a stream for each parameter.
    arguments.resize(parameterCount);
    return arguments;
}

/// Expands the macros of an argument before the called macro becomes busy, so that F(F(x)) expands both.
TokenStream MacroExpander::prescanMacroArgument(TokenStream argument) {
    const auto namesMacro = [&](const PreprocessorToken& token) {
        return token.code == PpIdentifier && macroScope_.contains(token.atom);
    };
    if (std::ranges::none_of(argument, namesMacro)) return argument;
    // Calls nested in arguments recurse through macroExpand() back to here, so this limit bounds
    // the native stack.
    if (argumentDepth_ == kMaxPreprocessorDepth) {
        giveUp("macro calls nested too deeply");
        return {};
    }

    const size_t sourceCount = sources_.size();
    sources_.push_back({.tokens = std::move(argument), .bEndsInput = true});
    ++argumentDepth_;
    TokenStream expanded;
    for (PreprocessorToken token = scan(); token.code != PpEndOfInput; token = scan()) {
        if (token.code != PpIdentifier || !macroExpand(token.atom)) record(expanded, token);
    }
    // After a stop, scan() returns early and may leave expansions above the argument. Popping down
    // to the old count removes those too and clears their busy flags.
    --argumentDepth_;
    while (sources_.size() > sourceCount) popSource();
    return expanded;
}

TokenStream MacroExpander::substitute(const MacroDefinition& macro, const TarnVector<TokenStream>& arguments) {
    TokenStream expansion;
    for (const PreprocessorToken& token : macro.body) {
        if (context_.inputStopFlag) break;

        // Of two parameters with one name, the last counts.
        const auto parameter = std::find(macro.parameters.rbegin(), macro.parameters.rend(), token.atom);
        if (parameter == macro.parameters.rend()) {
            record(expansion, token);
            continue;
        }
        // The search ran backwards, so the distance to rend() gives the index: with parameters a,
        // b, a the name a is found at once and yields 3 - 1 = 2.
        for (const PreprocessorToken& argumentToken : arguments[macro.parameters.rend() - parameter - 1]) {
            record(expansion, argumentToken);
        }
    }
    return expansion;
}

// The count is never reset, so the limit covers the arguments and expansions of the whole input
// together.
void MacroExpander::record(TokenStream& stream, const PreprocessorToken& token) {
    if (++recordedTokens_ > kMaxRecordedTokens) return giveUp("macro expansion too large");
    stream.push_back(token);
}

void MacroExpander::reportCallError(std::string_view problem, Atom name) {
    context_.reportError(message(" ", problem, " ", context_.atoms.atomStringUnchecked(name)));
}

// The first reason is reported; later calls find the flag set and stay silent while the nested
// loops unwind.
void MacroExpander::giveUp(std::string_view reason) {
    if (!context_.inputStopFlag) context_.reportSyntaxError(reason);
    context_.inputStopFlag = true;
}

}  // namespace Tarn::DazedIdarodar
