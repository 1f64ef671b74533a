#pragma once

#include <functional>
#include <string>

#include "support/Kernels.h"
#include "tarnir/build/FrontEndToIRConverter.h"

namespace Tarn::Test {

namespace ir = DazedIdarodar::ir;

inline constexpr auto kPerPixel = ir::FrontEndToIRConverter::PerPixelFunctions;
inline constexpr auto kPerFrame = ir::FrontEndToIRConverter::PerFrameFunctions;

ir::ModulePtr convert(const KernelPtr& pKernel, ir::FrontEndToIRConverter::SourceType sourceType = kPerPixel);

/// Shows the module to `inspect` as converted, in SSA form, with assignments folded, without phi functions, and as
/// the whole pipeline leaves it. At each stage its listing must read back as itself, and that module is shown too.
void forEachStage(const KernelPtr& pKernel, ir::FrontEndToIRConverter::SourceType sourceType,
                  const std::function<void(const ir::ModulePtr&)>& inspect);

/// The operation lines of a function's reachable blocks, jumps left out.
std::string operationsOf(const ir::ModulePtr& pModule, const char* functionName);

}  // namespace Tarn::Test
