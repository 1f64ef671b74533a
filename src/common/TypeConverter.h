#pragma once

#include "common/TType.h"
#include "common/Type.h"
#include "platform/data_flow/ParameterBase.h"

/// From the syntax tree's types to the language's value types. Only scalars, vectors, matrices and arrays of them
/// convert; anything else throws.
namespace Tarn::DazedIdarodar::TypeConverter {

Type::BasicType getBasicType(const TType& type);
Type getType(const TType& type);

/// Whether the parameter holds one value of the type, or of its elements' type if it is an array.
bool typesMatch(const Type& type, const DataFlow::ParameterPtr& pParameter);
bool typesMatch(const TType& type, const DataFlow::ParameterPtr& pParameter);

}  // namespace Tarn::DazedIdarodar::TypeConverter
