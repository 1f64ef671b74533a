#pragma once

#include <string_view>

#include "common/NumberText.h"

namespace Tarn::DazedIdarodar {

/// The text of a shader as it grows.
class GLSLCodeBuffer {
public:
    /// Each piece is a text, a character or an int.
    template <class... Pieces>
    void append(const Pieces&... pieces) {
        (appendPiece(pieces), ...);
    }

    template <class... Pieces>
    void beginLine(const Pieces&... pieces) {
        code_.append(2 * indentLevel_, ' ');
        append(pieces...);
    }

    template <class... Pieces>
    void writeLine(const Pieces&... pieces) {
        beginLine(pieces..., '\n');
    }

    void indent() { ++indentLevel_; }
    void outdent() { --indentLevel_; }

    TarnString takeText() { return std::move(code_); }

private:
    void appendPiece(std::string_view text) { code_ += text; }
    void appendPiece(char character) { code_ += character; }
    void appendPiece(int value) { code_ += toText(value); }

    TarnString code_;
    std::size_t indentLevel_ = 0;
};

}  // namespace Tarn::DazedIdarodar
