#pragma once

#include <string_view>

namespace Tarn::OS {

bool isDebuggerPresent();

/// Debuggers here have no channel of their own; they show the standard error stream.
void writeToDebugger(std::string_view text);

}  // namespace Tarn::OS
