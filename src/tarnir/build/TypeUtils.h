#pragma once

#include "common/Type.h"
#include "tarnir/model/types/Type.h"

namespace Tarn::DazedIdarodar {
class ParameterData;
class TType;
}  // namespace Tarn::DazedIdarodar

/// Between the language's types and the IR's.
namespace Tarn::DazedIdarodar::ir::TypeUtils {

TypePtr getType(const DazedIdarodar::Type& type);
TypePtr getType(const TType& type);

/// A pointer type for an out or inout parameter, unless it is an image.
TypePtr getParameterType(const ParameterData& parameter);

TypePtr getPixelType(const SharedPtr<ImageType>& pImageType);

/// Empty for a scalar other than a float, and for whatever is neither a scalar nor a vector.
SharedPtr<ImageType> getImageType(const TypePtr& pPixelType);

/// Of an image, a scalar or a vector.
DazedIdarodar::Type getFrontEndType(const TypePtr& pType);

}  // namespace Tarn::DazedIdarodar::ir::TypeUtils
