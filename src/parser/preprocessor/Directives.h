#pragma once

#include "parser/preprocessor/MacroExpander.h"

namespace Tarn::DazedIdarodar {

/// Carries out the lines that start with "#", and skips the groups that their conditions turn off.
class Directives {
public:
    Directives(PreprocessorContext& context, MacroExpander& input) : context_(context), input_(input) {}

    /// Runs one directive, from behind its "#" to the end of its line.
    void readDirectiveLine();

    /// Something other than `#version` has been read, so that directive may come no more.
    void noteStatement();

    bool isInsideConditional() const { return !conditionals_.empty(); }

private:
    struct Conditional {
        bool bElseSeen = false;
    };

    /// Where skipping ends, short of the `#endif`.
    enum class SkipTo { nextBranch, endif };

    const PreprocessorToken& advance() { return token_ = input_.scan(); }
    std::string_view tokenText() const { return context_.textOf(token_); }
    TSourceLoc locOfEndedLine() const;
    void reportError(std::string_view message);
    void reportSyntaxError(std::string_view message);
    void skipRestOfLine();
    void leaveRestOfLine();
    void warnOfExtraTokens(std::string_view directive);
    void expectEndOfLine(std::string_view directive);
    bool reportIfEmpty(std::string_view directive);
    void dispatch(Atom directive);

    void handleIfDirective();
    void handleIfdefDirective(bool bWanted);
    void handleElifDirective();
    void handleElseDirective();
    void handleEndifDirective();
    bool openConditional();
    bool isGroupTaken();
    bool checkElseNesting();
    void skipConditional(SkipTo target);
    bool skipToNextDirective();

    void handleDefineDirective();
    bool readMacroParameters(TarnVector<Atom>& parameters);
    TokenStream readMacroBody();
    void handleUndefDirective();
    void handleLineDirective();
    void handleErrorDirective();
    void handlePragmaDirective();
    void handleVersionDirective();
    void handleExtensionDirective();

    PreprocessorContext& context_;
    MacroExpander& input_;
    PreprocessorToken token_;  ///< The last one read.
    TarnVector<Conditional> conditionals_;
    bool bStatementSeen_ = false;
    bool bOnlyDefinitionsSeen_ = true;
};

}  // namespace Tarn::DazedIdarodar
