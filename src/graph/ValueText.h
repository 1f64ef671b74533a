#pragma once

#include <optional>

#include "platform/core/Containers.h"

// The values of a graph's metadata: none or more, separated by commas. Each function answers nothing unless the whole
// text is such a list.

namespace Tarn::DazedIdarodar {

/// A sign, digits and a point; there is no exponent.
std::optional<TarnVector<float>> parseFloatList(std::string_view text);
/// A number that is too large wraps round.
std::optional<TarnVector<int>> parseIntList(std::string_view text);
std::optional<TarnVector<bool>> parseBoolList(std::string_view text);

}  // namespace Tarn::DazedIdarodar
