#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

#include "JexShaderCompiler/support/Limits.h"

/// A broken invariant inside the JIT.
class CAssertException : public std::exception {
public:
    CAssertException(const char* expression, const char* file, int line)
        : expression_(expression), file_(file), line_(line) {}

    const char* what() const noexcept override { return expression_; }
    const char* expression() const { return expression_; }
    const char* file() const { return file_; }
    int line() const { return line_; }

private:
    const char* expression_;
    const char* file_;
    int line_;
};

#define JIT_ASSERT(condition) \
    ((condition) ? void() : ::WGFShaderCompiler::throwAssertion(#condition, __FILE__, __LINE__))

namespace WGFShaderCompiler {

/// A failed compile throws one of these numbers.
using ErrorCode = uint32_t;
inline constexpr ErrorCode kErrorOutOfMemory = 0x8007000e;
inline constexpr ErrorCode kErrorUnsupported = 0x80004005;

struct EListOutOfMemory {};
struct EListOutOfRange {};
/// Thrown for ifs nested deeper than `kMaxNestedIfs`, and loops and switches together deeper than
/// `kMaxNestedBreakables`.
struct EStackOutOfRange {};
/// Thrown for constructs that do not nest properly, which no program that a kernel becomes holds.
struct EUnbalancedConstructs {};
/// Four-pixel code keeps a mask for each open branch and loop whose condition can differ between the pixels, and the
/// run-time data block has room for a fixed number of them.
struct EMaskLevelsOutOfRange {};

[[noreturn]] inline void throwOutOfMemory() {
    throw kErrorOutOfMemory;
}

/// For a program that the JIT cannot compile.
[[noreturn]] inline void throwUnsupported() {
    throw kErrorUnsupported;
}

/// An index from a program, which the JIT cannot compile unless it is below the limit.
inline uint32_t indexBelow(uint32_t limit, uint32_t index) {
    if (index >= limit) throwUnsupported();
    return index;
}

[[noreturn]] inline void throwAssertion(const char* expression, const char* file, int line) {
    throw CAssertException(expression, file, line);
}

}  // namespace WGFShaderCompiler
