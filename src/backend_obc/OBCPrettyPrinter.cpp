/*
 * Prints a byte program as two columns, one command at a time. The disassembler gives each command
 * a byte range, a text and a nesting level; the bytes become hex lines and the text is wrapped to
 * its own lines. The shorter column is then filled up with empty lines so that both can be printed
 * row by row.
 */
#include "backend_obc/OBCPrettyPrinter.h"

#include <algorithm>
#include <ostream>
#include <span>

#include "backend_obc/OBCDisassembler.h"
#include "backend_obc/OBCUtils.h"

namespace Tarn::DazedIdarodar {
namespace {

constexpr std::size_t kBytesPerGroup = 4;
constexpr std::size_t kBytesPerLine = 8;
// Eight bytes make 16 digits, and the blank between the two groups of four makes 17.
constexpr std::size_t kHexWidth = 17;
constexpr int kTextWidth = 60;
constexpr int kIndentWidth = 2;

TarnVector<TarnString> hexLines(std::span<const unsigned char> bytes) {
    TarnVector<TarnString> lines;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % kBytesPerLine == 0) {
            lines.emplace_back();
        } else if (i % kBytesPerGroup == 0) {
            lines.back() += ' ';
        }
        lines.back() += OBCUtils::hexByte(bytes[i]);
    }
    return lines;
}

}  // namespace

void wrapDisassemblyLine(std::string_view text, int level, TarnVector<TarnString>& lines) {
    // However deep the nesting, a line has room for one character.
    const int indent = std::clamp(level * kIndentWidth, 0, kTextWidth - 1);
    // At level 3 the indent is 6, which leaves 54 characters for text.
    const std::size_t width = kTextWidth - indent;
    while (!text.empty()) {
        std::size_t cut = text.size();
        if (cut >= width) {
            const std::size_t blank = text.rfind(' ', width);
            // The rest of a broken line keeps its blank in front. Cutting at that blank would
            // remove nothing and loop for ever, so position 0 counts as no blank and the word is
            // split at the width.
            cut = blank == text.npos || blank == 0 ? width : blank;
        }
        lines.emplace_back(indent, ' ').append(text.substr(0, cut));
        text.remove_prefix(cut);
    }
}

std::ostream& operator<<(std::ostream& out, const OBCPrettyPrinter& printer) {
    const OBCProgram program = printer.functions_.binaryProgram();
    for (const OBCDisassembler::CommandData& command : OBCDisassembler(program).disassembledProgram()) {
        TarnVector<TarnString> left = hexLines(std::span(program).subspan(command.start, command.end - command.start));
        TarnVector<TarnString> right;
        wrapDisassemblyLine(command.text, command.indent, right);

        const std::size_t nLines = std::max(left.size(), right.size());
        left.resize(nLines);
        right.resize(nLines);
        for (std::size_t i = 0; i < nLines; ++i) {
            // Padding to a fixed width keeps the right column aligned, also beside rows that have
            // no bytes left.
            left[i].resize(kHexWidth, ' ');
            out << left[i] << "  " << right[i] << '\n';
        }
    }
    return out;
}

}  // namespace Tarn::DazedIdarodar
