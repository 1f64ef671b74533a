#include "backend_obc/OBCPerPixelFunctionsBackEndCompiler.h"

#include "backend_obc/OBCKernelAnalyzer.h"
#include "kernel/Kernel.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

OBCPerPixelFunctionsBackEndCompiler::OBCPerPixelFunctionsBackEndCompiler(SharedPtr<Kernel> pKernel) {
    TARN_CHECK(pKernel, "pKernel");
    // The restrictions go to a copy, whose interface throws the first error as for every other back end, and the
    // caller's kernel stays as it was. A kernel that keeps them all has been compiled by the check of its registers.
    const SharedPtr<Kernel> pChecked = makeShared<Kernel>(*pKernel);
    OBCKernelAnalyzer analyzer;
    analyzer.analyze(pChecked);
    static_cast<void>(pChecked->kernelInterface());
    compiledFunctions_ = OBCPerPixelCompiledFunctions(std::move(analyzer.program_));
}

}  // namespace Tarn::DazedIdarodar
