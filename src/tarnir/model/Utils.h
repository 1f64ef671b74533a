#pragma once

#include "platform/core/Containers.h"

namespace Tarn::DazedIdarodar::ir::Utils {

/// Whether a module, function or block may bear this name.
inline bool isGoodName(const TarnString& name) {
    return !name.empty();
}

/// A float as listings show it: at most six decimals, no exponent, no trailing zeros or point.
TarnString prepareFloatForPrinting(float value);

}  // namespace Tarn::DazedIdarodar::ir::Utils
