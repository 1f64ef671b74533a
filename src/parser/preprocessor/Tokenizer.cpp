/*
 * Cuts the source text into tokens by looking at the next character or two and passing control to
 * the scan method for that kind of token. The methods share position_, which moves forward through
 * peek(), take(), accept() and takeWhile(). Lines are counted in take() alone, so newlines must go
 * through it. Malformed constants are reported and still give a token, so that reading can go on.
 */
#include "parser/preprocessor/Tokenizer.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "parser/grammar/ParseContext.h"
#include "parser/preprocessor/Spelling.h"

namespace Tarn::DazedIdarodar {
namespace {

constexpr size_t kMaxIdentifierLength = 127;
constexpr size_t kMaxFloatLength = 128;
constexpr size_t kMaxStringLength = 510;  // Between the quotes.

constexpr bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\r';
}
constexpr bool isWithinLine(int c) {
    return c != PpNewline && c != PpEndOfInput;
}
constexpr bool continuesAsFloat(int c) {
    // After f, h or x scanFloatConstant() takes nothing more: "1f" gives the float constant "1"
    // and then the name f.
    return c == '.' || c == 'e' || c == 'E' || c == 'f' || c == 'h' || c == 'x';
}

constexpr PreprocessorToken fixedToken(int code) {
    return {code, code};
}

}  // namespace

Tokenizer::Tokenizer(PreprocessorContext& context, std::string_view text) : context_(context), text_(text) {}

int Tokenizer::peek(size_t ahead) const {
    if (position_ + ahead >= text_.size()) return PpEndOfInput;
    // Without the cast a byte of 0xFF could be -1 where char is signed, and pass for PpEndOfInput.
    return static_cast<unsigned char>(text_[position_ + ahead]);
}

int Tokenizer::take() {
    const int c = peek();
    // At the end the position stays put, so the end can be taken repeatedly.
    if (c != PpEndOfInput) ++position_;
    int& line = context_.currentSourceLoc.line;
    // The line number stops at INT_MAX, since going further would overflow.
    if (c == PpNewline && line < INT_MAX) ++line;
    return c;
}

/// Takes these characters, none of them a newline, if they come next.
bool Tokenizer::accept(std::string_view characters) {
    if (peek() != characters.front() || !text_.substr(position_).starts_with(characters)) return false;
    position_ += characters.size();
    return true;
}

// The predicate must reject PpEndOfInput, or the loop would never stop, and newlines, which would
// go uncounted here.
std::string_view Tokenizer::takeWhile(bool (*belongs)(int)) {
    const size_t start = position_;
    while (belongs(peek())) ++position_;
    return takenSince(start);
}

PreprocessorToken Tokenizer::makeToken(PreprocessorCode code, std::string_view text, int value) {
    return {code, context_.atoms.lookUpAddAtom(text), value};
}

PreprocessorToken Tokenizer::scanSourceText() {
    for (;;) {
        const bool bAfterBlank = !takeWhile(isBlank).empty();
        // The newline is left in place and becomes a token of its own below.
        if (accept("//")) takeWhile(isWithinLine);
        if (accept("/*")) {
            const size_t start = position_;
            if (!skipBlockComment()) return {};
            // A comment that spans lines stands for one newline, however many it holds; one within
            // a line gives no token.
            if (takenSince(start).find('\n') != std::string_view::npos) return fixedToken(PpNewline);
            continue;
        }

        const int c = peek();
        if (c == PpEndOfInput) return {};
        if (isNameStart(c)) return scanIdentifier();
        if (isDigit(c)) return scanNumber();
        if (c == '.' && isDigit(peek(1))) return scanFloatConstant({});
        if (c == '"') return scanString();
        if (accept("(")) return {'(', '(', bAfterBlank};
        return scanPunctuator();
    }
}

bool Tokenizer::skipBlockComment() {
    const TSourceLoc opening = context_.currentSourceLoc;
    while (!accept("*/")) {
        if (take() != PpEndOfInput) continue;
        // The line where the comment begins is the one to mend; the end of the text says nothing.
        context_.parseContext.reportParseError(opening, "End of shader found before end of comment.");
        context_.parseContext.inputEndedInComment = true;
        return false;
    }
    return true;
}

PreprocessorToken Tokenizer::scanPunctuator() {
    for (const auto& [text, code] : kPunctuators) {
        // The first match wins, so the table's order matters: ">>=" tried after ">>" would fall
        // apart into ">>" and "=".
        if (accept(text)) return fixedToken(code);
    }
    // Newlines arrive here as well, and take() counts them.
    return fixedToken(take());
}

PreprocessorToken Tokenizer::scanIdentifier() {
    // The whole name is consumed but 127 characters are kept, so longer names that agree in those
    // become the same atom.
    return makeToken(PpIdentifier, takeWhile(isNameCharacter).substr(0, kMaxIdentifierLength));
}

PreprocessorToken Tokenizer::scanNumber() {
    const bool bLeadingZero = peek() == '0';
    if (bLeadingZero && (peek(1) == 'x' || peek(1) == 'X')) return scanHexConstant();

    // "017" is octal, while "0", "09" and "0.5" are not.
    const bool bOctal = bLeadingZero && isOctalDigit(peek(1));
    // A zero that starts no octal constant is spelled twice, and shows so in messages: "09" is reported as "009".
    TarnString text(bLeadingZero && !bOctal ? "0" : "");
    text += takeWhile(bOctal ? isOctalDigit : isDigit);
    if (continuesAsFloat(peek())) return scanFloatConstant(std::move(text));

    if (bOctal) return makeToken(PpIntConstant, text, accumulateBits(text, 8, "octal constant too large"));
    const int value = accumulateDecimal(text);
    // A plain 0 has the text "00" by now and gets its usual spelling back.
    return makeToken(PpIntConstant, value == 0 ? std::string_view("0") : text, value);
}

PreprocessorToken Tokenizer::scanHexConstant() {
    const size_t start = position_;
    position_ += std::string_view("0x").size();
    const std::string_view digits = takeWhile(isHexDigit);
    // "0x" without digits is reported and still gives a constant, of value 0.
    if (digits.empty()) context_.reportSyntaxError("illegal character in hex constant");
    return makeToken(PpIntConstant, takenSince(start), accumulateBits(digits, 16, "hex constant too large"));
}

/// Octal and hexadecimal constants may fill all 32 bits; digits beyond that are reported and dropped.
int Tokenizer::accumulateBits(std::string_view digits, int base, std::string_view tooLarge) {
    uint32_t value = 0;
    for (const char& digit : digits) {
        // The next digit fits while value is at most UINT32_MAX / base. For base 16 that is
        // 0x0FFFFFFF, so 0xFFFFFFFF passes and becomes -1, while 0x123456789 is reported at its
        // ninth digit and stays 0x12345678.
        if (value > UINT32_MAX / base) {
            context_.reportSyntaxError(tooLarge);
            break;
        }
        value = value * base + intValueOf({&digit, 1}, base);
    }
    return static_cast<int>(value);
}

/// A decimal constant beyond INT_MAX is reported and wraps around.
int Tokenizer::accumulateDecimal(std::string_view digits) {
    uint32_t value = 0;
    bool bTooLarge = false;
    for (const char digit : digits) {
        // The 64-bit step cannot overflow, as value is below 2^32 before it is multiplied.
        const uint64_t next = uint64_t{value} * 10 + (digit - '0');
        // The flag is kept because the wrapped value may look small again: 4294967297 ends as 1.
        bTooLarge |= next > INT_MAX;
        value = static_cast<uint32_t>(next);
    }
    if (bTooLarge) context_.reportSyntaxError("integer constant too large");
    return static_cast<int>(value);
}

/// Reads on from the integer part, which is given.
PreprocessorToken Tokenizer::scanFloatConstant(TarnString text) {
    const size_t start = position_;
    if (accept(".")) takeWhile(isDigit);
    if (accept("e") || accept("E")) {
        // A sign is optional, and at most one is taken.
        if (!accept("+")) accept("-");
        if (takeWhile(isDigit).empty()) context_.reportSyntaxError("illegal character in exponent");
    }
    text += takenSince(start);

    // Length is checked before value, so floatValueOf() never gets more than 128 characters here.
    // A literal such as 1e39 fits a double but not a float and is reported as too large.
    if (text.size() > kMaxFloatLength) {
        context_.reportSyntaxError("floating point constant too long");
    } else if (std::isinf(floatValueOf(text))) {
        context_.reportSyntaxError(" floating point constant too large");
    }
    return makeToken(PpFloatConstant, text);
}

PreprocessorToken Tokenizer::scanString() {
    TarnString text(1, static_cast<char>(take()));
    while (!accept("\"")) {
        // The backslash is dropped and the character behind it is taken as it is, so an escaped
        // quote does not end the string.
        accept("\\");
        const int c = take();
        // The text already holds the opening quote, so its size is 511 once 510 characters are
        // stored, and one more is too long.
        if (!isWithinLine(c) || text.size() > kMaxStringLength) {
            context_.reportSyntaxError(c == PpNewline ? "ERROR___CPP_EOL_IN_STRING" : "string too long");
            return fixedToken(PpError);
        }
        text += static_cast<char>(c);
    }
    return makeToken(PpStringConstant, text += '"');
}

}  // namespace Tarn::DazedIdarodar
