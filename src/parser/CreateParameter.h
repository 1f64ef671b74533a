#pragma once

#include "common/ParserMetadataEntry.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

/// The data-flow parameter named `key` that holds a scalar, vector or matrix constant: a metadata entry's value.
DataFlow::ParameterPtr createParameter(const TarnString& key, const TIntermConstantUnionPtr& pValue);

}  // namespace Tarn::DazedIdarodar
