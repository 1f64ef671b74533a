#include "support/Expect.h"

#include "platform/core/Exceptions.h"

namespace Tarn::Test {

std::string internalErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const InternalException& exception) {
        return exception.expression();
    }
    return "(no exception)";
}

std::string refusalOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const InternalException& exception) {
        return exception.what();
    }
    return "(no exception)";
}

}  // namespace Tarn::Test
