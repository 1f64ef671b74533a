#pragma once

#include <charconv>
#include <string_view>

#include "tarnir/model/Identifier.h"

namespace Tarn::DazedIdarodar::ir {

/// A position in a listing. A token is one punctuation character or a word; the empty token is the end of the text.
/// Copying is cheap, which is how the reader looks ahead.
class Tokenizer {
public:
    /// How deep blocks and types may nest: beyond any syntax tree, and far from the end of the stack.
    static constexpr int kMaxDepth = 4096;

    /// The text must outlive the tokenizer and its tokens.
    explicit Tokenizer(std::string_view text);

    std::string_view getNextToken();
    std::string_view peek() const { return Tokenizer(*this).getNextToken(); }
    bool atEnd() const { return peek().empty(); }

    /// Takes the next token if it is this one.
    bool accept(std::string_view token);
    void expectToken(std::string_view token);

    /// Takes `word (`. Without the parenthesis the word is somebody's name, and stays.
    bool acceptForm(std::string_view word);

    /// A word that may hold brackets, as the names of functions with array parameters and of their results do.
    TarnString name();

    /// `name` or `name-version`.
    Identifier deserializeIdentifier(const TarnString& scopeName);

    /// Whether the left side of a definition comes next. A result may be named like any word of the format.
    bool atDefinition() const;

    /// Numbers are not tokens, since "-" is punctuation.
    template <class Number>
    Number number() {
        skipWhitespace();
        Number value{};
        const auto [pEnd, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
        if (error != std::errc()) failExpecting("a number");
        rest_.remove_prefix(pEnd - rest_.data());
        return value;
    }

    /// Reports that the next token is not what the format wants here.
    [[noreturn]] void failExpecting(std::string_view expected) const;

    /// Fails with the message and the next token in quotes.
    [[noreturn]] void failAtToken(std::string_view message) const;

private:
    void skipWhitespace();

    /// Takes characters up to the next whitespace or one of `stops`.
    std::string_view takeWord(std::string_view stops);

    std::string_view rest_;
};

}  // namespace Tarn::DazedIdarodar::ir
