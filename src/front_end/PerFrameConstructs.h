#pragma once

#include "common/ErrorWarningInfo.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

/// Reports the constructs of the per-frame functions, and of all that they call, that the language allows and the
/// CPU cannot translate. That code runs on the CPU whatever road the pixels take, so no road could run such a kernel.
void checkPerFrameConstructs(const TIntermNodePtr& pPerFrameTree, Diagnostics& diagnostics);

}  // namespace Tarn::DazedIdarodar
