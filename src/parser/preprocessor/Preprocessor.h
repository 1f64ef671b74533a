#pragma once

#include "parser/preprocessor/Directives.h"

namespace Tarn::DazedIdarodar {

/// Turns one source into the texts of its tokens, with directives carried out and macros expanded.
class Preprocessor {
public:
    Preprocessor(ParseContext& parseContext, std::string_view source, int inputStringId);
    Preprocessor(const Preprocessor&) = delete;

    /// The next token's text, valid until the next call; empty at the end of input.
    std::string_view readPreprocessedToken();

    TSourceLoc currentSourceLoc() const { return context_.currentSourceLoc; }
    bool hasDeliveredTokens() const { return bTokensDelivered_; }

    /// Ends the input here, whatever is left of it.
    void stopInput() { context_.inputStopFlag = true; }

private:
    std::string_view deliver(const PreprocessorToken& token);

    PreprocessorContext context_;
    MacroExpander input_;
    Directives directives_;
    bool bAtLineStart_ = true;
    bool bTokensDelivered_ = false;
    char character_ = 0;  ///< The text of the last one-character token.
};

}  // namespace Tarn::DazedIdarodar
