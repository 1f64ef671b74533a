#pragma once

#include "tarnir/build/FrontEndToIRConverter.h"

namespace Tarn::DazedIdarodar {

/// Converts and optimises a kernel's per-pixel or per-frame functions.
ir::ModulePtr buildOptimizedModule(const SharedPtr<Kernel>& pKernel, ir::FrontEndToIRConverter::SourceType sourceType);

/// Converts and optimises a general-purpose program. The module is named after the function to compile.
ir::ModulePtr buildOptimizedModule(const TarnString& functionName, const SharedPtr<TIntermNode>& pRoot,
                                   const SharedPtr<KernelData>& pKernelData);

/// The one pipeline of the CPU road. Afterwards every operand is the value itself, every result has an identifier of
/// its own, no phi function is left, and the lists of users are current.
void optimizeModuleForJEX(const ir::ModulePtr& pModule);

}  // namespace Tarn::DazedIdarodar
