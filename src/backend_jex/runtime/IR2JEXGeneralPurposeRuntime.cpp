/*
 * Runs one compiled function per call, from a set of named values to a set of results. Inputs are
 * bound and judged before the constants are written, so a refused call leaves those as they were.
 */
#include "backend_jex/runtime/IR2JEXGeneralPurposeRuntime.h"

#include "backend_jex/runtime/ConstantBindings.h"
#include "backend_utils/RunRefusal.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

JEXContextInfo contextInfoOf(const SharedPtr<const IR2JEXGeneralPurposeCompiledFunctions>& pFunctions) {
    REFUSE_RUN_UNLESS(pFunctions && pFunctions->pFunction(), "No compiled general-purpose function is given");
    return pFunctions->getContextInfo();
}

}  // namespace

// The base is initialized first, so `contextInfoOf` refuses a missing function while the argument
// still holds its pointer, before the move below and the dereference in the body.
IR2JEXGeneralPurposeRuntime::IR2JEXGeneralPurposeRuntime(
    SharedPtr<const IR2JEXGeneralPurposeCompiledFunctions> pCompiledFunctions,
    SharedPtr<JEXRuntimeConstantsBase> pConstants)
    : JEXRuntimeBase(false, contextInfoOf(pCompiledFunctions)),
      pCompiledFunctions_(std::move(pCompiledFunctions)),
      pConstants_(std::move(pConstants)) {
    JEXRuntimeConstantsBase::ensure(pConstants_, false, pCompiledFunctions_->getContextInfo().m_numConstantBuffers);
}

void IR2JEXGeneralPurposeRuntime::runFunction(const DataFlow::ParameterSet& inputs, DataFlow::ParameterSet& outputs) {
    const SoleRun sole(*this);
    const JEXFunction& function = *pCompiledFunctions_->pFunction();
    ConstantBindings bindings(function);
    // Without a kind, names that the function lacks are passed over.
    bindings.bind(inputs, std::nullopt);
    const TarnString mismatch = bindings.mismatch();
    REFUSE_RUN_UNLESS(mismatch.empty(), mismatch);
    bindings.writeTo(*pConstants_);
    runOnce(function, *pConstants_);
    collectResults(function, outputs);
}

}  // namespace Tarn::DazedIdarodar
