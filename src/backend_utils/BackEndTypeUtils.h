#pragma once

#include "backend_utils/ParameterData.h"
#include "common/TType.h"
#include "common/Type.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

/// Conversions between the syntax tree's types and the language's.
inline namespace BackEndTypeUtils {

/// The result is a temporary.
TType getTType(const Type& type);

/// An imageRef becomes an int.
Type getVornikType(const TType& type);
Type getVornikType(const TIntermSymbolPtr& pSymbol);

/// The component type of a scalar, vector or region.
Type getElementType(const Type& type);

/// An array of floats or of float vectors, which per-pixel code may only read: on the GPU it is a texture.
inline bool isFloatArray(const TType& type) {
    return type.isArray() && type.getBasicType() == EbtFloat;
}

ParameterData::ParameterQualifier getParameterDataQualifier(const TType& type);

}  // namespace BackEndTypeUtils
}  // namespace Tarn::DazedIdarodar
