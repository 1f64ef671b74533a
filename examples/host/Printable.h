#pragma once

#include <string>
#include <string_view>

namespace Host {

/// The text as printable ASCII on one line, for a message that quotes what the user gave or a file holds: a name or a
/// header could otherwise move the cursor, recolour the terminal, or begin a line that seems the host's own. A line
/// end, a carriage return and a tab are written `\n`, `\r` and `\t`, and any other byte outside printable ASCII
/// `\xHH`. The result is its own printable text, so that a message may pass through twice.
std::string printable(std::string_view text);

}  // namespace Host
