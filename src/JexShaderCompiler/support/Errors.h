#pragma once

#include <cstdint>
#include <exception>

/// A broken invariant inside the JIT.
class CAssertException : public std::exception {
public:
    CAssertException(const char* expression, const char* file, int line)
        : m_expression(expression), m_file(file), m_line(line) {}

    const char* what() const noexcept override { return m_expression; }
    const char* expression() const { return m_expression; }
    const char* file() const { return m_file; }
    int line() const { return m_line; }

private:
    const char* m_expression;
    const char* m_file;
    int m_line;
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
struct EStackOutOfRange {};

[[noreturn]] inline void throwOutOfMemory() {
    throw kErrorOutOfMemory;
}

/// For a program that the JIT cannot compile.
[[noreturn]] inline void throwUnsupported() {
    throw kErrorUnsupported;
}

[[noreturn]] inline void throwAssertion(const char* expression, const char* file, int line) {
    throw CAssertException(expression, file, line);
}

}  // namespace WGFShaderCompiler
