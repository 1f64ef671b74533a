#pragma once

#include "platform/core/Containers.h"

namespace Tarn::DazedIdarodar {

/// Preprocessor definitions: macro name to replacement text.
using Definitions = TarnMap<TarnString, TarnString>;

/// What every kernel and general-purpose program is compiled with.
Definitions standardDefinitions();

/// The union of both; for a name in both, `b` wins.
Definitions combine(const Definitions& a, const Definitions& b);

}  // namespace Tarn::DazedIdarodar
