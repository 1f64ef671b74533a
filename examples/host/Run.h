#pragma once

#include "CommandLine.h"

namespace Host {

/// Applies a kernel to image files and writes the result.
void run(const Command& command);

}  // namespace Host
