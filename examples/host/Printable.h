#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace Tarn::DazedIdarodar {
struct ErrorWarningInfo;
}

namespace Host {

/// The text as printable text on one line, for a message that quotes what the user gave or a file holds: a name or a
/// header could otherwise move the cursor, recolour the terminal, begin a line that seems the host's own, or turn the
/// rest of the line around. A backslash is written `\\`, a line end, a carriage return and a tab `\n`, `\r` and `\t`,
/// and any other control character, format character (such as a direction override or a zero-width space), or byte
/// that is not part of a printable character `\xHH`, byte by byte. Characters beyond ASCII stand as they are, in
/// well-formed UTF-8. No two texts give the same result, and every result is valid UTF-8; so a text is made printable
/// once, where it is printed.
std::string printable(std::string_view text);

/// A diagnostic as the library writes it, made printable: its message may quote the source.
std::string printable(const Tarn::DazedIdarodar::ErrorWarningInfo& info);

/// A refusal made printable where it is thrown, for a text that may hold a NUL, such as a file's header: `what()`
/// would end there.
struct PrintableError : std::runtime_error {
    explicit PrintableError(std::string_view text) : std::runtime_error(printable(text)) {}
};

}  // namespace Host
