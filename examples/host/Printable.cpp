#include "Printable.h"

#include <cstdint>

namespace Host {
namespace {

/// The length of the well-formed UTF-8 sequence of a printable character at the start of the text, or 0: the
/// controls U+0080 to U+009F and the line and paragraph separators are none, nor are overlong forms and surrogates.
std::size_t printableSequence(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
    char32_t point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        point = point << 6 | (byte(i) & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool bWellFormed = point >= kLeast[length] && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
    const bool bControl = point < 0xA0 || point == 0x2028 || point == 0x2029;
    return bWellFormed && !bControl ? length : 0;
}

}  // namespace

std::string printable(std::string_view text, bool bAsciiOnly) {
    std::string line;
    line.reserve(text.size());
    while (!text.empty()) {
        const char c = text.front();
        const auto byte = static_cast<unsigned char>(c);
        std::size_t taken = 1;
        if (byte >= 0x20 && byte < 0x7F) {
            line += c;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            line += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else if (const std::size_t length = bAsciiOnly ? 0 : printableSequence(text); length > 0) {
            line += text.substr(0, length);
            taken = length;
        } else {
            constexpr char kDigits[] = "0123456789abcdef";
            line += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
        }
        text.remove_prefix(taken);
    }
    return line;
}

}  // namespace Host
