#pragma once

#include <initializer_list>

#include "common/TType.h"

namespace Tarn::DazedIdarodar {

class GLSLCodeBuffer;

/// For an array, its element's.
const char* glslTypeName(const TType& type);

/// What cuts a four-channel value down to `nChannels`: ".r", ".rg", ".rgb" or nothing.
const char* channelSwizzle(int nChannels);

/// Writes `name` for the vectors of two to four `basicType`s, each calling the scalar `name` component by component,
/// with one argument of the vector's type for each of `parameters`.
void emitComponentwiseOverloads(GLSLCodeBuffer& out, const char* name, TBasicType basicType,
                                std::initializer_list<const char*> parameters);

}  // namespace Tarn::DazedIdarodar
