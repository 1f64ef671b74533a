#pragma once

#include "common/TType.h"

namespace Tarn::DazedIdarodar {

/// For an array, its element's.
const char* glslTypeName(const TType& type);

/// What cuts a four-channel value down to `nChannels`: ".r", ".rg", ".rgb" or nothing.
const char* channelSwizzle(int nChannels);

}  // namespace Tarn::DazedIdarodar
