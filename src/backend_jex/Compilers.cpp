#include "backend_jex/Compilers.h"

#include "JexShaderCompiler/support/CpuFeatures.h"
#include "backend_jex/IR2JEXBackEndCompiler.h"
#include "common/Constants.h"
#include "general_purpose/GeneralPurposeIntermediate.h"
#include "kernel/Kernel.h"
#include "platform/core/Exceptions.h"
#include "tarnir/passes/Pipeline.h"

namespace Tarn::DazedIdarodar {

using SourceType = ir::FrontEndToIRConverter::SourceType;

IR2JEXPerPixelFunctionsBackEndCompiler::IR2JEXPerPixelFunctionsBackEndCompiler(const SharedPtr<Kernel>& pKernel,
                                                                               ImageOptimization optimization) {
    TARN_CHECK(pKernel, "pKernel");
    const IR2JEXBackEndCompiler driver(buildOptimizedModule(pKernel, SourceType::PerPixelFunctions), pKernel->name(),
                                       optimization == SIMDImageOptimization);
    pCompiledFunctions_ = makeShared<JEXPerPixelCompiledFunctions>(pKernel);
    pCompiledFunctions_->pGeneral_ = driver.compileEvaluatePixel(false);
    if (pKernel->pointwise()) pCompiledFunctions_->pPointwise_ = driver.compileEvaluatePixel(true);
}

void IR2JEXPerPixelFunctionsBackEndCompiler::DisableSSE4() {
    disableSSE41();
}

IR2JEXPerFrameFunctionsBackEndCompiler::IR2JEXPerFrameFunctionsBackEndCompiler(const SharedPtr<Kernel>& pKernel) {
    TARN_CHECK(pKernel, "pKernel");
    const IR2JEXBackEndCompiler driver(buildOptimizedModule(pKernel, SourceType::PerFrameFunctions), pKernel->name());
    pCompiledFunctions_ = makeShared<JEXPerFrameCompiledFunctions>(pKernel->kernelInterface().orderedImageParameters());
    pCompiledFunctions_->pEvaluateDependents_ = driver.compileNamedFunction(Constants::evaluateDependentsFunctionName_);
    pCompiledFunctions_->pNeeded_ = driver.compileNamedFunction(Constants::neededFunctionName_);
    pCompiledFunctions_->pChanged_ = driver.compileNamedFunction(Constants::changedFunctionName_);
    pCompiledFunctions_->pGenerated_ = driver.compileNamedFunction(Constants::generatedFunctionName_);
}

IR2JEXGeneralPurposeBackEndCompiler::IR2JEXGeneralPurposeBackEndCompiler(
    const SharedPtr<GeneralPurposeIntermediate>& pIntermediate, const TarnString& functionName) {
    TARN_CHECK(pIntermediate && nErrors(pIntermediate->errorsAndWarnings()) == 0, "isValid()");
    const IR2JEXBackEndCompiler driver(
        buildOptimizedModule(functionName, pIntermediate->pRoot(), pIntermediate->pKernelData()));
    pCompiledFunctions_ = makeShared<IR2JEXGeneralPurposeCompiledFunctions>();
    pCompiledFunctions_->pFunction_ = driver.compileNamedFunction(functionName);
}

}  // namespace Tarn::DazedIdarodar
