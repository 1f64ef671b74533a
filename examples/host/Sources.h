#pragma once

#include <climits>
#include <cstddef>
#include <string>

#include "CommandLine.h"
#include "Files.h"
#include "concatenation/Concatenation.h"
#include "parser/FunctionLibrary.h"

namespace Host {

using KernelPtr = Tarn::SharedPtr<Tarn::DazedIdarodar::Kernel>;

/// The library sets no bound on source text; this one is far beyond any kernel or library.
inline constexpr FileBound kSourceBound{"a kernel or library", std::size_t{64} << 20};
/// The library takes no longer description of a graph.
inline constexpr FileBound kGraphBound{"a graph", INT_MAX};

/// Prints the diagnostics of `what`, each under its name, and throws if there is an error among them.
void report(const Tarn::DazedIdarodar::Diagnostics& diagnostics, const std::string& what);

/// The function libraries that the command names, all free of errors. Each diagnostic is printed under its file.
Tarn::SharedPtr<const Tarn::DazedIdarodar::FunctionLibrary> compileLibraries(const Command& command);

/// The valid kernel in the command's file, with those of `--then` fused behind it. All may import its libraries.
Tarn::DazedIdarodar::ConcatenatedOutput compileChain(const Command& command);
/// The same, for those who set no parameter.
KernelPtr compileKernel(const Command& command);

void check(const Command& command);
void printInterface(const Command& command);
void printTree(const Command& command);
void printGLSL(const Command& command);
void printByteCode(const Command& command);
void writeByteCode(const Command& command);
/// The optimised per-pixel module, then the per-frame module if the kernel has such functions.
void printIR(const Command& command);
void printSM4(const Command& command);
void printAssembly(const Command& command);
void printGraph(const Command& command);

}  // namespace Host
