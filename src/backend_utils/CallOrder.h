#pragma once

#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

/// Reorders the root's children so that every function definition stands after those it calls. A function called
/// through a prototype moves up to just before its first caller; nothing else moves. Missing bodies and cycles are left
/// for `KernelData` to report.
void orderDefinitionsCalleeFirst(const TIntermNodePtr& pRoot);

}  // namespace Tarn::DazedIdarodar
