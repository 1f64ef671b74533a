#pragma once

#include "CommandLine.h"

namespace Host {

/// Prints the diagnostics of a graph, of the kernels embedded in it and of its nodes' evaluateParameters functions,
/// each at its line of the graph's file, and throws if there is an error among them.
void checkGraph(const Command& command);

}  // namespace Host
