#pragma once

#include "common/ConstUnion.h"

namespace Tarn::DazedIdarodar {

/// The value as a float, an int or a bool. A float that no int can hold becomes the lowest int, as it does on the CPU.
constUnion convertConstant(constUnion value, TBasicType target);

}  // namespace Tarn::DazedIdarodar
