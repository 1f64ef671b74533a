#pragma once

#include "common/ErrorWarningInfo.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

/// Reports the constructs that the language allows and the CPU cannot translate, in code that only the CPU runs:
/// the per-frame functions of a kernel, which run there whatever road the pixels take, and general-purpose programs.
void checkCPUOnlyCode(const TIntermNodePtr& pRoot, Diagnostics& diagnostics);

}  // namespace Tarn::DazedIdarodar
