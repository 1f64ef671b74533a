#include "backend_obc/OBCPerPixelFunctionsBackEndCompiler.h"

#include "backend_obc/NodeCompilers.h"
#include "backend_obc/OBCKernelAnalyzer.h"
#include "kernel/Kernel.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

OBCPerPixelFunctionsBackEndCompiler::OBCPerPixelFunctionsBackEndCompiler(SharedPtr<Kernel> pKernel) {
    TARN_CHECK(pKernel, "pKernel");
    // The restrictions go to a copy, whose interface throws the first error as for every other back end, and the
    // caller's kernel stays as it was.
    const SharedPtr<Kernel> pChecked = makeShared<Kernel>(*pKernel);
    OBCKernelAnalyzer().analyze(pChecked);
    const KernelInterface& kernelInterface = pChecked->kernelInterface();

    obc::OBCCompilerState state;
    obc::compileKernelToByteCode(state, pChecked->pPerPixelFunctionsParseTree(), kernelInterface);
    compiledFunctions_ = OBCPerPixelCompiledFunctions(std::move(state.program()));
}

}  // namespace Tarn::DazedIdarodar
