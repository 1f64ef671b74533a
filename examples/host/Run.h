#pragma once

#include "CommandLine.h"

namespace Host {

/// Applies a kernel to image files and writes the result.
void run(const Command& command);

/// Prints what the kernel needs of each input and changes by it, and what it generates.
void regions(const Command& command);

}  // namespace Host
