#pragma once

#include <string>
#include <string_view>

namespace Host {

/// The text as printable text on one line, for a message that quotes what the user gave or a file holds: a name or a
/// header could otherwise move the cursor, recolour the terminal, or begin a line that seems the host's own. A line
/// end, a carriage return and a tab are written `\n`, `\r` and `\t`, and any other control character or byte that is
/// not part of a printable character `\xHH`, byte by byte. Characters beyond ASCII stand as they are, in well-formed
/// UTF-8, unless `bAsciiOnly`. The result is its own printable text, so that a message may pass through twice.
std::string printable(std::string_view text, bool bAsciiOnly = false);

}  // namespace Host
