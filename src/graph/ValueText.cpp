#include "graph/ValueText.h"

#include <cstdint>

namespace Tarn::DazedIdarodar {

namespace {

// Each of these takes what it recognises off the front of the text.

bool take(std::string_view& text, std::string_view word) {
    if (!text.starts_with(word)) return false;
    text.remove_prefix(word.size());
    return true;
}

std::string_view takeRunOf(std::string_view& text, std::string_view characters) {
    const std::string_view run = text.substr(0, text.find_first_not_of(characters));
    text.remove_prefix(run.size());
    return run;
}

std::string_view takeDigits(std::string_view& text) {
    return takeRunOf(text, "0123456789");
}

void skipBlanks(std::string_view& text) {
    takeRunOf(text, " \t\n");
}

/// Whether the number is negative.
bool takeSign(std::string_view& text) {
    return !take(text, "+") && take(text, "-");
}

template <class Number>
Number valueOf(std::string_view digits) {
    Number value = 0;
    for (const char digit : digits) value = value * 10 + static_cast<Number>(digit - '0');
    return value;
}

std::optional<float> parseFloatValue(std::string_view& text) {
    const bool bNegative = takeSign(text);
    const std::string_view whole = takeDigits(text);
    const bool bPoint = take(text, ".");
    if (whole.empty() && !bPoint) return std::nullopt;

    float value = valueOf<float>(whole);
    for (float weight = 0.1f; const char digit : takeDigits(text)) {
        value += static_cast<float>(digit - '0') * weight;
        weight /= 10;
    }
    return bNegative ? -value : value;
}

std::optional<int> parseIntValue(std::string_view& text) {
    const bool bNegative = takeSign(text);
    const std::string_view digits = takeDigits(text);
    if (digits.empty()) return std::nullopt;
    const auto value = valueOf<std::uint32_t>(digits);
    return static_cast<int>(bNegative ? -value : value);
}

std::optional<bool> parseBoolValue(std::string_view& text) {
    if (take(text, "true")) return true;
    if (take(text, "false")) return false;
    return std::nullopt;
}

template <class T>
std::optional<TarnVector<T>> parseList(std::string_view text, std::optional<T> (*parseValue)(std::string_view&)) {
    TarnVector<T> values;
    for (skipBlanks(text); !text.empty(); skipBlanks(text)) {
        if (!values.empty() && !take(text, ",")) return std::nullopt;
        skipBlanks(text);
        const std::optional<T> value = parseValue(text);
        if (!value) return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

}  // namespace

std::optional<TarnVector<float>> parseFloatList(std::string_view text) {
    return parseList(text, parseFloatValue);
}

std::optional<TarnVector<int>> parseIntList(std::string_view text) {
    return parseList(text, parseIntValue);
}

std::optional<TarnVector<bool>> parseBoolList(std::string_view text) {
    return parseList(text, parseBoolValue);
}

}  // namespace Tarn::DazedIdarodar
