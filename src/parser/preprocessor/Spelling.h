#pragma once

#include <string_view>

namespace Tarn::DazedIdarodar {

// The character classes of the language; unlike <cctype> they ignore the locale.
constexpr bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
constexpr bool isOctalDigit(int c) {
    return c >= '0' && c <= '7';
}
constexpr bool isHexDigit(int c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool isNameStart(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr bool isNameCharacter(int c) {
    return isNameStart(c) || isDigit(c);
}

/// The value of the digits that the text starts with: 0 without any, INT_MAX when it is too large.
int intValueOf(std::string_view digits, int base = 10);

/// The float nearest to a literal: infinity when it is too large, 0 when it is too small.
float floatValueOf(std::string_view literal);

}  // namespace Tarn::DazedIdarodar
