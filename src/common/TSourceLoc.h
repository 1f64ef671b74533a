#pragma once

namespace Tarn::DazedIdarodar {

/// Where a token, a node or a report belongs. Lines start at 1; 0 says that none is known.
struct TSourceLoc {
    int inputStringId;
    int line;

    bool operator==(const TSourceLoc&) const = default;
};

}  // namespace Tarn::DazedIdarodar
