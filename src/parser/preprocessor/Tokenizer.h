#pragma once

#include <string_view>

#include "parser/preprocessor/PreprocessorContext.h"

namespace Tarn::DazedIdarodar {

/// Splits source text into preprocessor tokens and counts its lines. It takes no character beyond the token it
/// returns, so the context's location is always that token's.
class Tokenizer {
public:
    /// A NUL ends the text.
    Tokenizer(PreprocessorContext& context, std::string_view text);

    PreprocessorToken scanSourceText();

private:
    int peek(size_t ahead = 0) const;
    int take();
    bool accept(std::string_view characters);
    std::string_view takeWhile(bool (*belongs)(int));
    std::string_view takenSince(size_t start) const { return text_.substr(start, position_ - start); }

    bool skipBlockComment();
    PreprocessorToken scanIdentifier();
    PreprocessorToken scanNumber();
    PreprocessorToken scanHexConstant();
    PreprocessorToken scanFloatConstant(TarnString text);
    PreprocessorToken scanString();
    PreprocessorToken scanPunctuator();
    PreprocessorToken makeToken(PreprocessorCode code, std::string_view text, int value = 0);
    int accumulateBits(std::string_view digits, int base, std::string_view tooLarge);
    int accumulateDecimal(std::string_view digits);

    PreprocessorContext& context_;
    std::string_view text_;
    size_t position_ = 0;
};

}  // namespace Tarn::DazedIdarodar
