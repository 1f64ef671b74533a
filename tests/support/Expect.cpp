#include "support/Expect.h"

#include "platform/core/Exceptions.h"

namespace Tarn::Test {
namespace {

/// What `read` takes from the `InternalException` that `action` throws, or "(no exception)".
template <class Read>
std::string caught(const std::function<void()>& action, Read read) {
    try {
        action();
    } catch (const InternalException& exception) {
        return read(exception);
    }
    return "(no exception)";
}

}  // namespace

std::string internalErrorOf(const std::function<void()>& action) {
    return caught(action, [](const InternalException& exception) { return std::string(exception.expression()); });
}

std::string refusalOf(const std::function<void()>& action) {
    return caught(action, [](const InternalException& exception) { return std::string(exception.what()); });
}

}  // namespace Tarn::Test
