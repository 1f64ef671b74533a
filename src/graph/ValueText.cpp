#include "graph/ValueText.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <limits>
#include <string>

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

/// The float nearest to the digits, as a literal of the kernel language reads: a sum of digits and tenths in floats
/// would round at each step, and miss it. What no float holds is an infinity, or a zero below the least of them.
std::optional<float> parseFloatValue(std::string_view& text) {
    const bool bNegative = takeSign(text);
    const std::string_view whole = takeDigits(text);
    const bool bPoint = take(text, ".");
    const std::string_view fraction = bPoint ? takeDigits(text) : std::string_view();
    if (whole.empty() && !bPoint) return std::nullopt;
    if (whole.empty() && fraction.empty()) return bNegative ? -0.0f : 0.0f;

    const std::string digits = std::string(whole) + "." + std::string(fraction);
    float value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        const bool bLarge = whole.find_first_not_of('0') != std::string_view::npos;
        value = bLarge ? std::numeric_limits<float>::infinity() : 0.0f;
    }
    return bNegative ? -value : value;
}

/// An int, or nothing where the digits pass the ints' range.
std::optional<int> parseIntValue(std::string_view& text) {
    const bool bNegative = takeSign(text);
    const std::string_view digits = takeDigits(text);
    if (digits.empty()) return std::nullopt;
    std::int64_t magnitude = 0;
    for (const char digit : digits) {
        magnitude = magnitude * 10 + (digit - '0');
        if (magnitude > std::int64_t{INT_MAX} + 1) return std::nullopt;
    }
    const std::int64_t value = bNegative ? -magnitude : magnitude;
    if (value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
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
