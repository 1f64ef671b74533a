#pragma once

namespace Tarn::DazedIdarodar {

/// Where a token, a node or a report stands. Lines start at 1; line 0 means "no location".
struct TSourceLoc {
    int inputStringId;
    int line;

    bool operator==(const TSourceLoc&) const = default;
};

}  // namespace Tarn::DazedIdarodar
