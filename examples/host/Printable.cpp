#include "Printable.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "common/ErrorWarningInfo.h"

namespace Host {
namespace {

struct CodeRange {
    char32_t first;
    char32_t last;
};

/// The format characters of Unicode 15 (general category Cf). Each is invisible or changes how its neighbours are
/// shown: soft hyphens, zero-width spaces and joiners, marks of direction, embeddings, overrides and isolates, the
/// byte-order mark, and tags.
constexpr CodeRange kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};
static_assert(std::ranges::is_sorted(kFormatCharacters, {}, &CodeRange::last));

bool isFormatCharacter(char32_t point) {
    const auto* pRange = std::ranges::lower_bound(kFormatCharacters, point, {}, &CodeRange::last);
    return pRange != std::end(kFormatCharacters) && pRange->first <= point;
}

/// The length of the well-formed UTF-8 sequence of a printable character at the start of the text, or 0: the
/// controls U+0080 to U+009F, the line and paragraph separators and the format characters are none, nor are overlong
/// forms and surrogates.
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
    const bool bHidden = point < 0xA0 || point == 0x2028 || point == 0x2029 || isFormatCharacter(point);
    return bWellFormed && !bHidden ? length : 0;
}

}  // namespace

// Every escape begins with the backslash, which stands for itself only as `\\`, and tells its length by its second
// character; a character that stands as it is tells its length by its first byte. So the result reads back one way.
std::string printable(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    while (!text.empty()) {
        const char c = text.front();
        const auto byte = static_cast<unsigned char>(c);
        std::size_t taken = 1;
        if (c == '\\') {
            line += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            line += c;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            line += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else if (const std::size_t length = printableSequence(text); length > 0) {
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

std::string printable(const Tarn::DazedIdarodar::ErrorWarningInfo& info) {
    std::ostringstream text;
    text << info;
    return printable(text.str());
}

}  // namespace Host
