#pragma once

#include <functional>
#include <sstream>
#include <string>

namespace Tarn::Test {

/// The text of the `InternalException` that `action` throws, or "(no exception)".
std::string internalErrorOf(const std::function<void()>& action);

/// The whole text of the `InternalException` that `action` throws, place included if it has one, or "(no exception)":
/// a refusal that a host may show as it stands.
std::string refusalOf(const std::function<void()>& action);

/// What `value` writes to a stream.
template <class T>
std::string printed(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace Tarn::Test
