#include "backend_jex/runtime/JEXPerFrameRuntime.h"

#include "backend_jex/runtime/ConstantBindings.h"
#include "backend_utils/InternalConstants.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

float4 cornersOf(const BoundingRegion& region) {
    const BoundingRect rect = region.boundingRect();
    return {rect.minimum()[0], rect.minimum()[1], rect.maximum()[0], rect.maximum()[1]};
}

BoundingRegion regionOf(const float4& corners) {
    const auto [x0, y0, x1, y1] = corners.components;
    return x0 > x1 || y0 > y1 ? BoundingRegion() : BoundingRegion({x0, y0}, {x1, y1});
}

void setDODBuffers(ConstantBindings& bindings, const JEXPerFrameRuntime::DomainMap& domains) {
    for (const auto& [name, domain] : domains) bindings.bindValue(dodRegisterName(name), cornersOf(domain));
}

/// Adds the last values that a function needs, and answers whether all are now known and complete.
bool isParameterSetCompatibleWithKernel(ConstantBindings& bindings, const DataFlow::ParameterSet& parameters,
                                        const JEXPerFrameRuntime::PixelExtentSetPtr& pPixelSizes) {
    if (!pPixelSizes || pPixelSizes->outputs.empty() || !bindings.bind(parameters)) return false;
    for (const auto& [name, size] : pPixelSizes->inputs)
        if (!bindings.bindValue(pixelSizeRegisterName(name), size)) return false;
    const auto& [output, size] = *pPixelSizes->outputs.begin();
    return bindings.bindValue(pixelSizeRegisterName(outputImageName(output)), size) && bindings.isComplete();
}

JEXContextInfo contextInfoOf(const SharedPtr<const JEXPerFrameCompiledFunctions>& pFunctions) {
    TARN_CHECK(pFunctions, "pCompiledFunctions");
    return pFunctions->getContextInfo();
}

}  // namespace

JEXPerFrameRuntime::JEXPerFrameRuntime(SharedPtr<const JEXPerFrameCompiledFunctions> pCompiledFunctions,
                                       SharedPtr<JEXRuntimeConstantsBase>& pConstants)
    : JEXRuntimeBase(false, contextInfoOf(pCompiledFunctions)), pCompiledFunctions_(std::move(pCompiledFunctions)) {
    JEXRuntimeConstantsBase::ensure(pConstants, false, pCompiledFunctions_->getContextInfo().m_numConstantBuffers);
    pConstants_ = pConstants;
}

void JEXPerFrameRuntime::evaluateDependents(const ParameterSet& parameters, ParameterSet& dependents,
                                            const PixelExtentSetPtr& pPixelSizes) {
    const JEXFunction* pFunction = pCompiledFunctions_->pEvaluateDependents();
    if (!pFunction) return;

    ConstantBindings bindings(*pFunction);
    TARN_CHECK(isParameterSetCompatibleWithKernel(bindings, parameters, pPixelSizes),
               "isParameterSetCompatibleWithKernel(paramSet, pPixelSizeImages, "
               "pCompiledFunctions_->pEvaluateDependents_->spSM4RegMap)");
    bindings.writeTo(*pConstants_);
    runOnce(*pFunction, *pConstants_);
    collectResults(*pFunction, dependents);
}

BoundingRegion JEXPerFrameRuntime::needed(const BoundingRegion& outputRegion, const TarnString& input,
                                          const DomainMap& domains, const ParameterSet& parameters,
                                          const ParameterSet& dependents, const PixelExtentSetPtr& pPixelSizes) {
    return needed_or_changed(pCompiledFunctions_->pNeeded(), outputRegion, input,
                             {domains, parameters, dependents, pPixelSizes});
}

BoundingRegion JEXPerFrameRuntime::changed(const BoundingRegion& inputRegion, const TarnString& input,
                                           const DomainMap& domains, const ParameterSet& parameters,
                                           const ParameterSet& dependents, const PixelExtentSetPtr& pPixelSizes) {
    return needed_or_changed(pCompiledFunctions_->pChanged(), inputRegion, input,
                             {domains, parameters, dependents, pPixelSizes});
}

BoundingRegion JEXPerFrameRuntime::generated(const DomainMap& domains, const ParameterSet& parameters,
                                             const ParameterSet& dependents, const PixelExtentSetPtr& pPixelSizes) {
    const JEXFunction* pFunction = pCompiledFunctions_->pGenerated();
    if (!pFunction) return {};
    ConstantBindings bindings(*pFunction);
    return evaluateRegion(*pFunction, bindings, {domains, parameters, dependents, pPixelSizes});
}

BoundingRegion JEXPerFrameRuntime::needed_or_changed(const JEXFunction* pFunction, const BoundingRegion& region,
                                                     const TarnString& input, const Frame& frame) {
    if (!pFunction) return region;
    const auto index = pFunction->spImageNameToIndexMap_->find(input);
    TARN_CHECK(index != pFunction->spImageNameToIndexMap_->end(), "indexI != pFunc->spImageNameToIndexMap_->end()");

    using namespace InternalConstants;
    ConstantBindings bindings(*pFunction);
    TARN_CHECK(bindings.bindValue(neededChangedRegionParameterName_, cornersOf(region)), "bFoundOutRegion");
    TARN_CHECK(bindings.bindValue(neededChangedInputIndexParameterName_, static_cast<int>(index->second)),
               "indexBufferI != pRegMap->end()");
    return evaluateRegion(*pFunction, bindings, frame);
}

BoundingRegion JEXPerFrameRuntime::evaluateRegion(const JEXFunction& function, ConstantBindings& bindings,
                                                  const Frame& frame) {
    for (const auto& [name, pValue] : frame.dependents) bindings.bind(asInputRegisterName(name), pValue);
    setDODBuffers(bindings, frame.domains);
    TARN_CHECK(isParameterSetCompatibleWithKernel(bindings, frame.parameters, frame.pPixelSizes),
               "isParameterSetCompatibleWithKernel(paramSet, pPixelSizeImages, pRegMap)");
    bindings.writeTo(*pConstants_);
    runOnce(function, *pConstants_);

    for (const auto& entry : *function.spSM4RegMap) {
        if (entry.second.mRegType == SM4OperandType::output && entry.first.ends_with(returnValueSuffix))
            return regionOf(*DataFlow::valueIf<float4>(ConstructParameterFromReg(entry).get()));
    }
    TARN_FAIL("bOutputFound");
}

}  // namespace Tarn::DazedIdarodar
