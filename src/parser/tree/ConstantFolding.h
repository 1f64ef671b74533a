#pragma once

#include "common/ConstUnion.h"

namespace Tarn::DazedIdarodar {

/// The value as a float, an int or a bool. A float beyond the ints becomes the nearer end of them, and NaN 0, as
/// the CPU and the GPU convert at run time.
constUnion convertConstant(constUnion value, TBasicType target);

}  // namespace Tarn::DazedIdarodar
