#pragma once

#include <cstddef>

namespace WGFShaderCompiler {

// How deeply the JIT nests constructs, counted through the calls that it inlines. The front end refuses deeper nesting
// by the same numbers, where it can name the line.
inline constexpr std::size_t kMaxNestedIfs = 1000;
inline constexpr std::size_t kMaxNestedBreakables = 999;  ///< Loops and switches together.

}  // namespace WGFShaderCompiler
