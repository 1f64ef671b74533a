#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>

#include "platform/core/Containers.h"

// Numbers as text and back, whatever locale the host has chosen.

namespace Tarn {

template <std::integral Integer>
TarnString toText(Integer value, int base = 10) {
    char digits[66];
    return {digits, std::to_chars(digits, digits + sizeof digits, value, base).ptr};
}

/// As printf's "%.*f".
TarnString toFixedText(double value, int decimals = 6);

/// As printf's "%.*g".
TarnString toGeneralText(double value, int significantDigits = 6);

/// The number that the whole of `text` spells; nothing when it spells none or one that is out of range.
template <class Number>
std::optional<Number> parseNumber(std::string_view text) {
    Number value{};
    const auto [pEnd, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || pEnd != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace Tarn
