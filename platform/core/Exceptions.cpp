/*
 * Builds the exception texts, keeping the place in the source and the failed condition together in
 * one string.
 */
#include "platform/core/Exceptions.h"

namespace Tarn {
namespace {

std::string locationOf(const char* file, int line) {
    return std::string(file) + ':' + std::to_string(line) + ": ";
}

}  // namespace

// The prefix's length marks where the condition begins: "a.cpp" and 12 give "a.cpp:12: ", so the
// offset is 10. Only the pointer to the file name is kept, so the name must outlive the exception,
// as __FILE__ does.
InternalException::InternalException(const char* file, int line, std::string_view expression)
    : LogicalException(locationOf(file, line).append(expression)),
      file_(file),
      line_(line),
      expressionOffset_(locationOf(file, line).size()) {}

InternalException::InternalException(std::string_view text)
    : LogicalException(std::string(text)), file_(""), line_(0), expressionOffset_(0) {}

CPURuntimeException::CPURuntimeException(ExceptionCondition condition)
    : ExceptionBase(condition == ExceptionCondition::divisionByZero ? "integer division by zero in a kernel"
                                                                    : "unknown failure in a kernel"),
      condition_(condition) {}

void throwInternalException(const char* file, int line, std::string_view expression) {
    throw InternalException(file, line, expression);
}

}  // namespace Tarn
