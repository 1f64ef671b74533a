#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace Tarn {

/// The root of everything that the framework throws.
class ExceptionBase : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A fault of the program, as opposed to one of its data or its surroundings.
class LogicalException : public ExceptionBase {
public:
    using ExceptionBase::ExceptionBase;
};

/// A broken precondition or invariant.
class InternalException : public LogicalException {
public:
    InternalException(const char* file, int line, std::string_view expression);

    const char* file() const { return file_; }
    int line() const { return line_; }
    /// The text of the condition that failed.
    const char* expression() const { return what() + expressionOffset_; }

protected:
    /// For a text that stands alone, with no place in the source: what() is the expression.
    explicit InternalException(std::string_view text);

private:
    const char* file_;
    int line_;
    std::size_t expressionOffset_;
};

/// A valid kernel that a back end cannot take, being beyond one of its limits or holding what it has no form for. The
/// text is the user's to read, so it says what is refused, the limit and the kernel's line where there are such, and
/// names no place in the library's source.
class BeyondLimitException : public InternalException {
public:
    explicit BeyondLimitException(std::string_view text) : InternalException(text) {}
};

/// Generated code could not finish its run.
class CPURuntimeException : public ExceptionBase {
public:
    enum class ExceptionCondition { divisionByZero = 0, unknown = 6 };

    explicit CPURuntimeException(ExceptionCondition condition);

    ExceptionCondition condition() const { return condition_; }

private:
    ExceptionCondition condition_;
};

/// Out of line, so that a check costs its caller no more than a test and a cold call.
[[noreturn, gnu::cold]] void throwInternalException(const char* file, int line, std::string_view expression);

}  // namespace Tarn

/// Throws an `InternalException`. Hosts see the text, so it is spelt out and does not follow the code around it.
#define TARN_FAIL(text) ::Tarn::throwInternalException(__FILE__, __LINE__, (text))
#define TARN_CHECK(condition, text) ((condition) ? void() : TARN_FAIL(text))
