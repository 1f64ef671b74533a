#pragma once

#include "kernel/KernelInterface.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

class FrontEndCompiler;
class KernelData;

/// The interface of a kernel that has been parsed, split and analysed.
KernelInterface buildKernelInterface(const FrontEndCompiler& compiler, const TIntermNodePtr& pPerPixelTree,
                                     const KernelData& kernelData);

/// Enters the parameters and dependents that the per-pixel functions use. The parameters must be in `parameterMap`.
void buildPerPixelFunctionsMaps(KernelInterface& kernelInterface, const TIntermNodePtr& pPerPixelTree);

}  // namespace Tarn::DazedIdarodar
