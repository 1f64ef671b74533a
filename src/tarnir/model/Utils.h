#pragma once

#include "platform/core/Containers.h"

namespace Tarn::DazedIdarodar::ir::Utils {

/// Whether a module, function or block may bear this name.
inline bool isGoodName(const TarnString& name) {
    return !name.empty();
}

/// A float as listings show it: the shortest text that reads back as the same float, "inf" and "nan" included.
TarnString prepareFloatForPrinting(float value);

}  // namespace Tarn::DazedIdarodar::ir::Utils
