#pragma once

#include <string_view>

#include "common/TSourceLoc.h"
#include "parser/preprocessor/AtomTable.h"

namespace Tarn::DazedIdarodar {

struct ParseContext;

/// The one number that `#version` accepts, and the value of `__VERSION__`.
inline constexpr int kSupportedVersion = 110;

/// How deep parentheses and operators in a condition, and macro calls in arguments, may nest.
inline constexpr int kMaxPreprocessorDepth = 512;

/// What the stages of one preprocessor run share: the atoms, the place reached in the source, and the way to report.
struct PreprocessorContext {
    PreprocessorContext(ParseContext& parseContext, int inputStringId)
        : parseContext(parseContext), currentSourceLoc{inputStringId, 1} {}

    std::string_view textOf(const PreprocessorToken& token) const { return atoms.atomStringUnchecked(token.atom); }

    /// The place of the line that the token was read on: reading a newline has already moved the current location to
    /// the line after it.
    TSourceLoc locOfLine(const PreprocessorToken& lastRead) const {
        TSourceLoc loc = currentSourceLoc;
        if (lastRead.code == PpNewline) --loc.line;
        return loc;
    }

    void reportError(std::string_view message) { reportError(currentSourceLoc, message); }
    void reportError(TSourceLoc loc, std::string_view message);
    void reportSyntaxError(std::string_view message) { reportSyntaxError(currentSourceLoc, message); }
    void reportSyntaxError(TSourceLoc loc, std::string_view message);
    void reportWarning(std::string_view message);

    ParseContext& parseContext;
    AtomTable atoms;
    TSourceLoc currentSourceLoc;
    bool inputStopFlag = false;  ///< Once set, every read meets the end of input.
};

}  // namespace Tarn::DazedIdarodar
