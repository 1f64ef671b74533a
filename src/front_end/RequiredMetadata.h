#pragma once

#include "common/ErrorWarningInfo.h"
#include "common/ParserMetadataEntry.h"

namespace Tarn::DazedIdarodar {

/// Reports an error unless the first entry named `key` holds a `T`, which is `TarnString` or `int`.
template <class T>
void checkRequiredMetadata(const Metadata& metadata, const TarnString& key, Diagnostics& diagnostics);

/// Kernels and graphs must state their namespace, vendor and version.
void checkRequiredKernelMetadata(const Metadata& metadata, Diagnostics& diagnostics);

}  // namespace Tarn::DazedIdarodar
