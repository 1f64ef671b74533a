#pragma once

#include <string_view>

#include "parser/grammar/KeptValues.h"
#include "parser/preprocessor/Preprocessor.h"

union YYSTYPE;

namespace Tarn::DazedIdarodar {

/// Turns the texts that the preprocessor delivers into the grammar's tokens. It asks for a text only when the parser
/// asks for a token: line numbers and the metadata-only mode depend on nothing being read ahead.
class Scanner {
public:
    Scanner(ParseContext& context, KeptValues& keep, std::string_view source, int inputStringId);

    /// The next token. A reserved word or an unknown character is reported and ends the input.
    int scan(YYSTYPE& value, TSourceLoc& loc);

    /// Reports that the parser can go no further than the last token.
    void reportSyntaxError();

    void stopInput() { preprocessor_.stopInput(); }

private:
    int matchToken(YYSTYPE& value);
    int matchWord(YYSTYPE& value);
    int matchNumber(YYSTYPE& value);
    int matchPunctuation();
    int refuseCharacter();
    void take(size_t length);
    void report(std::string_view reason);

    ParseContext& context_;
    KeptValues& keep_;
    Preprocessor preprocessor_;
    std::string_view pending_;    ///< What is left of the preprocessor's last text: "<<" makes two tokens.
    std::string_view tokenText_;  ///< Empty once the input is exhausted.
    bool bFieldMode_ = false;     ///< A "." was the last token.
};

}  // namespace Tarn::DazedIdarodar
