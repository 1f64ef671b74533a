/*
 * Cuts the texts that the preprocessor delivers into tokens, one per call of scan(). When pending_
 * is used up, scan() fetches the next text, and matchToken() chooses a matcher by the first
 * character. The matcher calls take(), which moves the token's characters from pending_ to
 * tokenText_, where the error reports later find them. A refused word or character is reported and
 * returned as YYEOF, which ends the parse. Token values that are text are copied into the
 * KeptValues of the parse.
 */
#include "parser/grammar/Scanner.h"

#include <algorithm>
#include <unordered_map>

#include "Grammar.h"
#include "parser/Message.h"
#include "parser/preprocessor/Spelling.h"

namespace Tarn::DazedIdarodar {
namespace {

using Spelling = std::pair<std::string_view, yytokentype>;

// clang-format off
constexpr Spelling kKeywords[] = {
    {"const", CONST_QUAL}, {"in", IN_QUAL}, {"out", OUT_QUAL}, {"inout", INOUT_QUAL},
    {"parameter", PARAMETER}, {"dependent", DEPENDENT}, {"input", INPUT_IMAGE}, {"output", OUTPUT_IMAGE},
    {"if", IF}, {"else", ELSE}, {"for", FOR}, {"while", WHILE}, {"do", DO},
    {"break", BREAK}, {"continue", CONTINUE}, {"return", RETURN},
    {"true", BOOLCONSTANT}, {"false", BOOLCONSTANT},
    {"void", VOID_TYPE}, {"region", REGION_TYPE}, {"imageRef", IMAGE_REF_TYPE},
    {"bool", BOOL_TYPE},    {"bool2", BOOL2},       {"bool3", BOOL3},       {"bool4", BOOL4},
    {"int", INT_TYPE},      {"int2", INT2},         {"int3", INT3},         {"int4", INT4},
    {"float", FLOAT_TYPE},  {"float2", FLOAT2},     {"float3", FLOAT3},     {"float4", FLOAT4},
    {"pixel1", FLOAT_TYPE}, {"pixel2", FLOAT2},     {"pixel3", FLOAT3},     {"pixel4", FLOAT4},
    {"image1", IMAGE1},     {"image2", IMAGE2},     {"image3", IMAGE3},     {"image4", IMAGE4},
                            {"float2x2", FLOAT2X2}, {"float3x3", FLOAT3X3}, {"float4x4", FLOAT4X4},
    {"kernel", TARN_KERNEL}, {"library", LIBRARY}, {"import", IMPORT}, {"languageVersion", LANGUAGE_VERSION},
};

// classifyWord() maps these to kReserved, and matchWord() then refuses them, except after a dot,
// where a word is not classified.
constexpr std::string_view kReservedWords[] = {
    "asm", "attribute", "cast", "class", "default", "discard", "double", "dvec2", "dvec3", "dvec4", "enum", "extern",
    "external", "fixed", "fvec2", "fvec3", "fvec4", "goto", "half", "hvec2", "hvec3", "hvec4", "inline", "interface",
    "long", "noinline", "packed", "public", "sampler1D", "sampler1DShadow", "sampler2D", "sampler2DRect",
    "sampler2DRectShadow", "sampler2DShadow", "sampler3D", "sampler3DRect", "samplerCube", "short", "sizeof",
    "static", "struct", "switch", "template", "this", "typedef", "uniform", "unsigned", "using", "varying", "volatile",
};

/// Longest first.
constexpr Spelling kPunctuation[] = {
    {"+=", ADD_ASSIGN}, {"-=", SUB_ASSIGN}, {"*=", MUL_ASSIGN}, {"/=", DIV_ASSIGN},
    {"&=", AND_ASSIGN}, {"^=", XOR_ASSIGN}, {"|=", OR_ASSIGN},
    {"++", INC_OP}, {"--", DEC_OP}, {"&&", AND_OP}, {"||", OR_OP}, {"^^", XOR_OP},
    {"<=", LE_OP}, {">=", GE_OP}, {"==", EQ_OP}, {"!=", NE_OP}, {"::", DOUBLE_COLON},
    {"<%", LEFT_BRACE}, {"%>", RIGHT_BRACE}, {"<:", LEFT_BRACKET}, {":>", RIGHT_BRACKET},
    {"{", LEFT_BRACE}, {"}", RIGHT_BRACE}, {"[", LEFT_BRACKET}, {"]", RIGHT_BRACKET},
    {"(", LEFT_PAREN}, {")", RIGHT_PAREN}, {"<", LEFT_ANGLE}, {">", RIGHT_ANGLE},
    {";", SEMICOLON}, {",", COMMA}, {":", COLON}, {".", DOT}, {"=", EQUAL}, {"?", QUESTION},
    {"+", PLUS}, {"-", DASH}, {"*", STAR}, {"/", SLASH}, {"%", PERCENT},
    {"!", BANG}, {"~", TILDE}, {"|", VERTICAL_BAR}, {"^", CARET}, {"&", AMPERSAND},
};
// clang-format on

constexpr yytokentype kReserved = YYUNDEF;
/// Operators that the scanner knows and no rule takes, with what to write instead.
constexpr std::pair<std::string_view, std::string_view> kMissingOperators[] = {
    {"%", "(the language has no % operator; mod(x, y) gives the remainder)"},
    {"&", "(the language has no bitwise operators)"},
    {"|", "(the language has no bitwise operators)"},
    {"^", "(the language has no bitwise operators)"},
    {"~", "(the language has no bitwise operators)"},
    {"&=", "(the language has no bitwise operators)"},
    {"|=", "(the language has no bitwise operators)"},
    {"^=", "(the language has no bitwise operators)"},
};
// DEL lies above the space character, so the test for control characters has to name it
// separately.
constexpr unsigned char kDelete = 0x7f;

// The table is built on the first call and shared from then on. Its keys are views of string
// literals, so they stay valid. Several spellings may give one token: "pixel3" and "float3" are
// both FLOAT3.
yytokentype classifyWord(std::string_view word) {
    static const auto tokens = [] {
        std::unordered_map<std::string_view, yytokentype> result(std::begin(kKeywords), std::end(kKeywords));
        for (const std::string_view reserved : kReservedWords) result.emplace(reserved, kReserved);
        return result;
    }();
    const auto found = tokens.find(word);
    return found == tokens.end() ? IDENTIFIER : found->second;
}

/// Where the run of such characters that starts at `position` ends.
size_t endOfRun(std::string_view text, size_t position, bool (*belongs)(int)) {
    while (position < text.size() && belongs(text[position])) ++position;
    // When the first character does not belong, this is the starting position itself, which
    // callers read as an empty run.
    return position;
}

// A position past the end gives false, so callers can look ahead without checking the length
// themselves.
bool isOneOf(std::string_view text, size_t position, std::string_view characters) {
    return position < text.size() && characters.find(text[position]) != std::string_view::npos;
}

/// Where the fraction and the exponent that may follow an integer part end.
size_t endOfFloat(std::string_view text, size_t position) {
    if (isOneOf(text, position, ".")) position = endOfRun(text, position + 1, isDigit);
    if (!isOneOf(text, position, "eE")) return position;

    // The exponent's digits start after the "e" and an optional sign. In "1.5e+3" the fraction
    // ends at 3, the digits start at 5 and the number ends at 6.
    const size_t exponent = position + (isOneOf(text, position + 1, "+-") ? 2 : 1);
    const size_t end = endOfRun(text, exponent, isDigit);
    // An "e" without digits is not part of the number: "2e" ends at 1, and the "e" stays pending
    // as the start of a word.
    return end > exponent ? end : position;
}

}  // namespace

Scanner::Scanner(ParseContext& context, KeptValues& keep, std::string_view source, int inputStringId)
    : context_(context), keep_(keep), preprocessor_(context, source, inputStringId) {}

int Scanner::scan(YYSTYPE& value, TSourceLoc& loc) {
    // A vertical tab or form feed that arrives as a text of its own is skipped like white space.
    while (pending_.empty() || pending_ == "\v" || pending_ == "\f") {
        // Cleared before the read, so that at the end of the input it is empty and
        // reportSyntaxError() can tell that case from a bad token.
        tokenText_ = {};
        pending_ = preprocessor_.readPreprocessedToken();
        if (pending_.empty()) return YYEOF;
    }

    const int token = matchToken(value);
    // Set after the match, because matchToken() still needs to know whether the token before this
    // one was a dot.
    bFieldMode_ = token == DOT;
    // A selection is located at the end of its operand, so the dot keeps the location of the token before it.
    if (token != DOT) loc = preprocessor_.currentSourceLoc();
    return token;
}

// The length must not exceed what is pending. Both members are views, so text that must last
// longer than the current token is copied through keep_.
void Scanner::take(size_t length) {
    tokenText_ = pending_.substr(0, length);
    pending_.remove_prefix(length);
}

// Quotes tokenText_, so the offending characters must have been taken before this is called.
void Scanner::report(std::string_view reason) {
    context_.reportParseError(preprocessor_.currentSourceLoc(), reason, tokenText_);
}

// Needs a non-empty pending_. The order matters: after a dot a name is accepted and anything else
// refused, so the field test stands between the two. A lone "." is punctuation, while one with
// more text behind it, such as ".5", is a number.
int Scanner::matchToken(YYSTYPE& value) {
    const char first = pending_.front();
    if (isNameStart(first)) return matchWord(value);
    if (bFieldMode_) return refuseCharacter();
    if (isDigit(first) || (first == '.' && pending_.size() > 1)) return matchNumber(value);
    if (first != '"') return matchPunctuation();

    // The preprocessor has found the string's end; a quote inside it was escaped.
    take(pending_.size());
    // The kept text still includes its opening quote.
    value.text = keep_(TarnString(tokenText_));
    return STRING_CONSTANT;
}

int Scanner::matchWord(YYSTYPE& value) {
    take(endOfRun(pending_, 0, isNameCharacter));
    // After a dot even a keyword is a field name, so "a.in" ends in FIELD_SELECTION rather than
    // IN_QUAL.
    const yytokentype token = bFieldMode_ ? FIELD_SELECTION : classifyWord(tokenText_);
    if (token == kReserved) {
        report("Reserved word.");
        return YYEOF;
    }

    // What a name stands for is looked up when it is reduced: as a lookahead it may be read before a scope closes.
    if (token == IDENTIFIER || token == FIELD_SELECTION) value.text = keep_(TarnString(tokenText_));
    // "true" and "false" share one token, and this value tells them apart.
    if (token == BOOLCONSTANT) value.boolean = tokenText_ == "true";
    return token;
}

int Scanner::matchNumber(YYSTYPE& value) {
    constexpr size_t kHexPrefixLength = 2;
    if (isOneOf(pending_, 1, "xX") && pending_.size() > kHexPrefixLength) {
        take(pending_.size());
        // The integer travels with its spelling: "0x1F" gives 31 and the text "0x1F".
        value.integer = {intValueOf(tokenText_.substr(kHexPrefixLength), 16), keep_(TarnString(tokenText_))};
        return INTCONSTANT;
    }

    const size_t integerEnd = endOfRun(pending_, 0, isDigit);
    take(endOfFloat(pending_, integerEnd));
    // Anything taken beyond the leading digits is a fraction or exponent. "12" ends at 2 both
    // times and is an integer, "12." ends at 3 and is a float.
    if (tokenText_.size() > integerEnd) {
        value.real = floatValueOf(tokenText_);
        return FLOATCONSTANT;
    }

    // Floats have already left by now, so "09.5" is fine while "09" is an error. "017" gives 15,
    // and a plain "0" is octal with the same value.
    const bool bOctal = tokenText_.front() == '0';
    if (bOctal && !std::ranges::all_of(tokenText_, isOctalDigit)) {
        report("Invalid Octal number.");
        // Zero stands in, so that scanning can go on and find further errors; the report has
        // already made the parse fail.
        value.integer = {0, keep_(TarnString(tokenText_))};
    } else {
        value.integer = {intValueOf(tokenText_, bOctal ? 8 : 10), keep_(TarnString(tokenText_))};
    }
    return INTCONSTANT;
}

int Scanner::matchPunctuation() {
    // The first match wins, which is why the table must list "<=" before "<". "<<" has no entry,
    // so it yields one "<" and leaves the other pending.
    for (const auto& [text, token] : kPunctuation) {
        if (text.front() != pending_.front() || !pending_.starts_with(text)) continue;
        take(text.size());
        return token;
    }
    return refuseCharacter();
}

int Scanner::refuseCharacter() {
    take(1);
    // A control character is spelled out: raw, it would garble the message, and a NUL would end it for a C reader.
    if (const auto c = static_cast<unsigned char>(tokenText_.front()); c < ' ' || c == kDelete) {
        constexpr char kHexDigits[] = "0123456789abcdef";
        // The high and low four bits give one digit each: 0x07 becomes "\x07". tokenText_ is only
        // a view, so the new string needs an owner.
        tokenText_ = *keep_(TarnString{'\\', 'x', kHexDigits[c >> 4], kHexDigits[c & 0xf]});
    }
    report("Unknown char ");
    return YYEOF;
}

void Scanner::reportSyntaxError() {
    // A source without a single token is the front end's to report.
    if (!preprocessor_.hasDeliveredTokens()) return;
    // No rule takes these, so whoever writes one is told so.
    const auto missing =
        std::ranges::find(kMissingOperators, tokenText_, &std::pair<std::string_view, std::string_view>::first);
    // An operator from the table adds its hint, so "%" points to mod(x, y); other tokens get no
    // extra text.
    context_.reportParseError(preprocessor_.currentSourceLoc(), "syntax error",
                              tokenText_.empty() ? "pre-mature EOF" : tokenText_,
                              missing != std::end(kMissingOperators) ? missing->second : "");
}

}  // namespace Tarn::DazedIdarodar
