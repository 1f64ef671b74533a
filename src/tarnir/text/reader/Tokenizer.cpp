/*
 * Cuts a listing into words and single punctuation characters by moving the front of a string
 * view, without copying the text. Lookahead runs on a copy of the tokenizer, which replaces the
 * original only on success, so a failed `accept` leaves the position alone. Names follow looser
 * rules than other tokens, so callers must ask for a name where one is due.
 */
#include "tarnir/text/reader/Tokenizer.h"

#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kWhitespace = " \t\n\r\f";
// The two square brackets must stay in front, because the next constant drops them by cutting off
// the first two characters.
constexpr std::string_view kPunctuation = "[],:;=*{}-()";
constexpr std::string_view kPunctuationButBrackets = kPunctuation.substr(2);
/// Part of the names of imported functions, and so of the results of their calls.
constexpr std::string_view kLibrarySeparator = "::";

bool isOneOf(char c, std::string_view characters) {
    return characters.find(c) != std::string_view::npos;
}

TarnString quoted(std::string_view token) {
    return '"' + TarnString(token) + '"';
}

}  // namespace

Tokenizer::Tokenizer(std::string_view text) : rest_(text) {
    // The `sv` suffix keeps the length. As a plain C string the set would end at its leading zero
    // byte and match nothing.
    TARN_CHECK(text.find_first_of("\0\xFF"sv) == std::string_view::npos, "Unexpected byte 0x00 or 0xFF in the text");
}

void Tokenizer::skipWhitespace() {
    while (!rest_.empty() && isOneOf(rest_.front(), kWhitespace)) rest_.remove_prefix(1);
}

// Returns an empty view at a stop character or at the end of the text.
std::string_view Tokenizer::takeWord(std::string_view stops) {
    skipWhitespace();
    std::size_t length = 0;
    while (length < rest_.size() && !isOneOf(rest_[length], kWhitespace)) {
        // Tested before the stops, because ":" is one of them. "a::b:c" yields "a::b", while a
        // word cannot begin with the separator.
        if (length > 0 && rest_.substr(length).starts_with(kLibrarySeparator)) {
            length += kLibrarySeparator.size();
        } else if (isOneOf(rest_[length], stops)) {
            break;
        } else {
            ++length;
        }
    }
    const std::string_view word = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return word;
}

std::string_view Tokenizer::getNextToken() {
    const std::string_view word = takeWord(kPunctuation);
    // `takeWord` has already skipped whitespace, so trailing blanks count as the end. If text
    // remains, its first character is punctuation.
    if (!word.empty() || rest_.empty()) return word;
    const std::string_view punctuation = rest_.substr(0, 1);
    rest_.remove_prefix(1);
    return punctuation;
}

bool Tokenizer::accept(std::string_view token) {
    Tokenizer ahead = *this;
    if (ahead.getNextToken() != token) return false;
    *this = ahead;
    return true;
}

void Tokenizer::expectToken(std::string_view token) {
    if (!accept(token)) failExpecting(quoted(token));
}

// Takes both tokens or neither.
bool Tokenizer::acceptForm(std::string_view word) {
    Tokenizer ahead = *this;
    if (!ahead.accept(word) || !ahead.accept("(")) return false;
    *this = ahead;
    return true;
}

TarnString Tokenizer::name() {
    skipWhitespace();
    // Brackets may occur inside a name but not open it: "data[2]" is one name, "[2]" is none.
    if (rest_.empty() || isOneOf(rest_.front(), kPunctuation)) failExpecting("a name");
    return TarnString(takeWord(kPunctuationButBrackets));
}

Identifier Tokenizer::deserializeIdentifier(const TarnString& scopeName) {
    TarnString text = name();
    // "x-3" gives version 3, and "x" alone gives `kNoVersion`.
    const int version = accept("-") ? number<int>() : Identifier::kNoVersion;
    return {scopeName, std::move(text), version, version != Identifier::kNoVersion};
}

bool Tokenizer::atDefinition() const {
    Tokenizer ahead = *this;
    ahead.takeWord(kPunctuationButBrackets);
    const std::string_view following = ahead.getNextToken();
    // A dash counts because it introduces the version of a result, as in "x-2 = ...". What follows
    // the dash is not examined.
    return following == "=" || following == "-";
}

void Tokenizer::failExpecting(std::string_view expected) const {
    failAtToken("Was expecting " + TarnString(expected) + ". Instead found ");
}

void Tokenizer::failAtToken(std::string_view message) const {
    TARN_FAIL(TarnString(message) + quoted(peek()));
}

}  // namespace Tarn::DazedIdarodar::ir
