#pragma once

#include <string>
#include <string_view>

namespace Tarn::OS {

enum class WriteMode { replace, append };

/// Writes text to a file of debugging output. Such files have predictable names in shared directories, so this fails
/// rather than follow a symbolic link or write to anything but a regular file of the user's own.
bool writeDebugFile(const std::string& path, std::string_view text, WriteMode mode);

}  // namespace Tarn::OS
