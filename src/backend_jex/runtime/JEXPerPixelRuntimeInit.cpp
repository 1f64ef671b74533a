#include "backend_jex/runtime/JEXPerPixelRuntimeInit.h"

#include "backend_jex/runtime/ConstantBindings.h"

namespace Tarn::DazedIdarodar {
namespace {

constexpr char kIncompatible[] = "isInputSetCompatibleWithKernel(parameters, dependents, pImages)";

float2 offsetOf(const ImageCPU& image, float withinPixel) {
    return {static_cast<float>(image.offsetX()) + withinPixel, static_cast<float>(image.offsetY()) + withinPixel};
}

/// Answers whether the kernel knows every name.
bool bindAll(ConstantBindings& bindings, const DataFlow::ParameterSet& parameters,
             const DataFlow::ParameterSet& dependents, const CPUInputOutputImageSet& images) {
    bool bKnown = bindings.bind(parameters);
    bKnown &= bindings.bind(dependents);

    for (const auto& [name, pImage] : images.inputImages) {
        const float2 extent = pImage->pixelExtent();
        bKnown &= bindings.bindValue(pixelSizeRegisterName(name), extent);
        bKnown &= bindings.bindValue(deltaRegisterName(name), float2(1 / extent[0], 1 / extent[1]));
        bKnown &= bindings.bindValue(offsetRegisterName(name), offsetOf(*pImage, 0));
    }

    // A kernel is evaluated at the centre of each output pixel.
    const TarnString output = outputImageName(images.outputImages.begin()->first);
    bKnown &= bindings.bindValue(pixelSizeRegisterName(output), images.output().pixelExtent());
    bKnown &= bindings.bindValue(offsetRegisterName(output), offsetOf(images.output(), 0.5f));

    // Each run puts its own rectangle in the place of this one.
    bindings.bindValue(inDestIntRectRegisterName(), int4());
    return bKnown;
}

}  // namespace

bool CPUInputOutputImageSet::isWellFormed() const {
    return !outputImages.empty() && allImages([](const ImageCPU* pImage) { return pImage != nullptr; });
}

bool CPUInputOutputImageSet::isInSIMDOptimizedFormat() const {
    return allImages([](const ImageCPU* pImage) { return pImage->isInSIMDOptimizedFormat(); });
}

JEXPerPixelRuntimeInit::JEXPerPixelRuntimeInit(SharedPtr<const JEXPerPixelCompiledFunctions> pCompiledFunctions,
                                               SharedPtr<JEXRuntimeConstantsBase>& pConstants)
    : pCompiledFunctions_(std::move(pCompiledFunctions)) {
    TARN_CHECK(pCompiledFunctions_, "pCompiledFunctions");
    JEXRuntimeConstantsBase::ensure(pConstants, true, pCompiledFunctions_->getContextInfo().m_numConstantBuffers);
    pConstants_ = pConstants;
}

JEXPerPixelRuntimeInit::JEXPerPixelRuntimeInit(SharedPtr<const JEXPerPixelCompiledFunctions> pCompiledFunctions,
                                               const ParameterSet& parameters, const ParameterSet& dependents,
                                               const ImageSetPtr& pImages, const PositionExtentInImageSpace& region,
                                               SharedPtr<JEXRuntimeConstantsBase>& pConstants)
    : JEXPerPixelRuntimeInit(std::move(pCompiledFunctions), pConstants) {
    TARN_CHECK(isInputSetCompatibleWithKernel(parameters, dependents, pImages), kIncompatible);
    setConstantValues(parameters, dependents, pImages, region);
}

bool JEXPerPixelRuntimeInit::isInputSetCompatibleWithKernel(const ParameterSet& parameters,
                                                            const ParameterSet& dependents,
                                                            const ImageSetPtr& pImages) const {
    ConstantBindings bindings(pCompiledFunctions_->general());
    return pImages && pImages->isWellFormed() && bindAll(bindings, parameters, dependents, *pImages) &&
           bindings.isComplete();
}

void JEXPerPixelRuntimeInit::setConstantValues(const ParameterSet& parameters, const ParameterSet& dependents,
                                               const ImageSetPtr& pImages, const PositionExtentInImageSpace& region) {
    TARN_CHECK(pImages && pImages->isWellFormed(), "pImages");
    ConstantBindings bindings(pCompiledFunctions_->general());
    bindAll(bindings, parameters, dependents, *pImages);
    TARN_CHECK(bindings.isComplete(), kIncompatible);

    const bool bAllSIMD = pImages->isInSIMDOptimizedFormat();
    const int64_t nGroups = (int64_t{region.extent[0]} + kJEXPixelsPerGroup - 1) / kJEXPixelsPerGroup;
    TARN_CHECK(
        !bAllSIMD || nGroups * kJEXPixelsPerGroup <= pImages->output().physicalWidth(),
        "!bAllUsingSIMDOptsSafe_ && \"Buffers flagged as SIMD Optimized, but do not have the needed physical width\"");

    bindings.writeTo(*pConstants_);
    bHasValues_ = true;
    bAllUsingSIMDOptsSafe_ = bAllSIMD;
    bAllPixelSize11_ = pImages->allImages([](const ImageCPU* pImage) { return pImage->pixelExtent() == float2(1); });
    bAllOffset00_ = pImages->allImages([](const ImageCPU* pImage) { return pImage->offset() == int2(0); });
}

const JEXConstantContext* JEXPerPixelRuntimeInit::getConstantData() const {
    TARN_CHECK(bHasValues_, "setConstantValues has not been called");
    TARN_CHECK(pConstants_->isDedicatedTo(pCompiledFunctions_->general().spSM4RegMap),
               "The constants have since been rewritten for another function");
    return &pConstants_->constantContext();
}

}  // namespace Tarn::DazedIdarodar
