#pragma once

#include <string_view>

#include "platform/core/Containers.h"

namespace Tarn::DazedIdarodar {

/// Joins pieces of text into the wording of a report.
template <class... Pieces>
TarnString message(const Pieces&... pieces) {
    TarnString text;
    (text.append(std::string_view(pieces)), ...);
    return text;
}

}  // namespace Tarn::DazedIdarodar
