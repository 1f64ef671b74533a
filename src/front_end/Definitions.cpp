/*
 * Supplies the built-in macros and merges two sets by starting from `b`, since `insert` skips
 * names already present.
 */
#include "front_end/Definitions.h"

namespace Tarn::DazedIdarodar {

Definitions standardDefinitions() {
    return {{"TARN_VORNIK_VERSION", "10"}, {"TARN_QUILLET_TARGET", "0"}};
}

Definitions combine(const Definitions& a, const Definitions& b) {
    Definitions combined = b;
    combined.insert(a.begin(), a.end());
    return combined;
}

}  // namespace Tarn::DazedIdarodar
