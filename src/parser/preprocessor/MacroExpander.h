#pragma once

#include <optional>

#include "parser/preprocessor/Tokenizer.h"

namespace Tarn::DazedIdarodar {

struct MacroDefinition {
    bool bFunctionLike = false;
    TarnVector<Atom> parameters;
    TokenStream body;
};

struct MacroSymbol {
    MacroDefinition definition;
    bool bBusy = false;       ///< Its expansion is being read, so it is not expanded again.
    bool bUndefined = false;  ///< Removed by `#undef`; a condition tells that from a name never defined.
};

/// The macros of a compile, and the stack of expansions that lies on top of the source text.
class MacroExpander {
public:
    MacroExpander(PreprocessorContext& context, std::string_view source);

    /// The next token, unexpanded.
    PreprocessorToken scan();

    /// Puts what the identifier stands for in front of the input. False when it stands for itself.
    bool macroExpand(Atom name, bool bUndefinedAsZero = false);

    /// The definition in force for the name, or null.
    const MacroDefinition* lookUp(Atom name) const;
    void define(Atom name, MacroDefinition definition);
    void undefine(Atom name);

private:
    /// Recorded tokens being replayed.
    struct InputSource {
        TokenStream tokens;
        MacroSymbol* pMacro = nullptr;  ///< Busy until the tokens are used up.
        bool bEndsInput = false;        ///< An argument: a call inside it may not read beyond its end.
        size_t position = 0;
    };

    void popSource();
    void ungetToken(const PreprocessorToken& token);
    void pushInteger(int value);
    std::optional<TarnVector<TokenStream>> collectArguments(Atom name, size_t parameterCount);
    TokenStream prescanMacroArgument(TokenStream argument);
    TokenStream substitute(const MacroDefinition& macro, const TarnVector<TokenStream>& arguments);
    void record(TokenStream& stream, const PreprocessorToken& token);
    void reportCallError(std::string_view problem, Atom name);
    void giveUp(std::string_view reason);

    PreprocessorContext& context_;
    Tokenizer tokenizer_;
    TarnHashMap<Atom, MacroSymbol> macroScope_;
    TarnVector<InputSource> sources_;
    int argumentDepth_ = 0;
    size_t recordedTokens_ = 0;
};

}  // namespace Tarn::DazedIdarodar
