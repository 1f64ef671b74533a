#include "backend_obc/OBCPerPixelFunctionsBackEndCompiler.h"

#include "backend_obc/NodeCompilers.h"
#include "kernel/Kernel.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

OBCPerPixelFunctionsBackEndCompiler::OBCPerPixelFunctionsBackEndCompiler(SharedPtr<Kernel> pKernel) {
    TARN_CHECK(pKernel, "pKernel");
    obc::OBCCompilerState state;
    obc::compileKernelToByteCode(state, pKernel->pPerPixelFunctionsParseTree(), pKernel->kernelInterface());
    compiledFunctions_ = OBCPerPixelCompiledFunctions(std::move(state.program()));
}

}  // namespace Tarn::DazedIdarodar
