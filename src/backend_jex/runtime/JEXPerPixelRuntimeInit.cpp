/*
 * Turns a kernel's parameters, dependents and image geometry into the constant values that its
 * per-pixel code reads. A set-up is built on compiled functions and a constant store that other
 * set-ups may share; setting values binds them by register name, checks them, writes them to the
 * store and then records facts about the images. The runtime later fetches the constants and uses
 * those facts to choose between code paths and to judge whether the output may overlap an input.
 * Values must be set before the constants are fetched, and set again once another set-up has taken
 * over the store.
 */
#include "backend_jex/runtime/JEXPerPixelRuntimeInit.h"

#include "backend_jex/runtime/ConstantBindings.h"
#include "backend_utils/RunRefusal.h"
#include "common/NumberText.h"
#include "kernel/Kernel.h"

namespace Tarn::DazedIdarodar {
namespace {

// Adds the same fraction of a pixel on both axes: an image at offset (3, -2) gives (3.5, -1.5)
// with 0.5, and (3, -2) with 0.
float2 offsetOf(const ImageCPU& image, float withinPixel) {
    return {static_cast<float>(image.offsetX()) + withinPixel, static_cast<float>(image.offsetY()) + withinPixel};
}

/// With `bStrict`, notes every name that the kernel does not know as a mistake, for `mismatch` to report.
void bindAll(ConstantBindings& bindings, const DataFlow::ParameterSet& parameters,
             const DataFlow::ParameterSet& dependents, const CPUInputOutputImageSet& images, bool bStrict) {
    const auto kindIfStrict = [&](ValueKind kind) { return bStrict ? std::optional(kind) : std::nullopt; };
    bindings.bind(parameters, kindIfStrict(ValueKind::parameter));
    bindings.bind(dependents, kindIfStrict(ValueKind::dependent));

    // The code has these registers for each image that the kernel declares, whether it uses them or not.
    for (const auto& [name, pImage] : images.inputImages) {
        const float2 extent = pImage->pixelExtent();
        // The single & is deliberate: && would stop at the first register that is not known and
        // leave the others unbound. The delta is the reciprocal of the pixel size, so pixels of 2
        // x 0.5 give (0.5, 2).
        const bool bKnown = bindings.bindValue(pixelSizeRegisterName(name), extent) &
                            bindings.bindValue(deltaRegisterName(name), float2(1 / extent[0], 1 / extent[1])) &
                            bindings.bindValue(offsetRegisterName(name), offsetOf(*pImage, 0));
        // Noted and not thrown, so that mismatchOf can hand the reason back as text and the
        // compatibility query can answer false.
        if (!bKnown && bStrict) bindings.refuse("the kernel has no input '" + name + "'");
    }

    // A kernel is evaluated at the centre of each output pixel.
    const TarnString& outputName = images.outputImages.begin()->first;
    const TarnString output = outputImageName(outputName);
    const bool bKnown = bindings.bindValue(pixelSizeRegisterName(output), images.output().pixelExtent()) &
                        bindings.bindValue(offsetRegisterName(output), offsetOf(images.output(), 0.5f));
    if (!bKnown && bStrict) bindings.refuse("the kernel has no output '" + outputName + "'");

    // Each run puts its own rectangle in the place of this one.
    bindings.bindValue(inDestIntRectRegisterName(), int4());
}

const KernelInterface::DependentMap& dependentsOf(const JEXPerPixelCompiledFunctions& functions) {
    return functions.pKernel()->kernelInterface().dependentMap();
}

// Serves only the wording of messages, so a kernel without outputs yields an empty name and no
// error.
TarnString outputOf(const JEXPerPixelCompiledFunctions& functions) {
    const auto& outputs = functions.pKernel()->kernelInterface().outputMap();
    return outputs.empty() ? TarnString() : outputs.begin()->first;
}

/// What keeps a set of images from being run, or nothing. `output` is the kernel's name for its output.
TarnString flawOf(const CPUInputOutputImageSet* pImages, const TarnString& output) {
    // The order matters: null is ruled out before the set is looked into. Callers rely on an empty
    // result to dereference the set and its images and to take the first output without further
    // tests.
    if (!pImages) return "No set of images is given";
    if (pImages->outputImages.empty()) return "No output image is given for the kernel's output '" + output + "'";
    for (const auto& [name, pImage] : pImages->inputImages)
        if (!pImage) return "The image for the input '" + name + "' is null";
    for (const auto& [name, pImage] : pImages->outputImages)
        if (!pImage) return "The image for the output '" + name + "' is null";
    return {};
}

/// The reason why the values and images do not fit the code, or nothing.
TarnString mismatchOf(const JEXPerPixelCompiledFunctions& functions, const DataFlow::ParameterSet& parameters,
                      const DataFlow::ParameterSet& dependents, const CPUInputOutputImageSet* pImages) {
    // Must come first, because bindAll dereferences the set and its first output unchecked.
    if (TarnString flaw = flawOf(pImages, outputOf(functions)); !flaw.empty()) return flaw;
    ConstantBindings bindings(functions.general());
    bindings.knowDependents(dependentsOf(functions));
    bindAll(bindings, parameters, dependents, *pImages, true);
    return bindings.mismatch();
}

}  // namespace

bool CPUInputOutputImageSet::isWellFormed() const {
    // Only whether there is a flaw counts here; the text is dropped, so no output name is needed.
    return flawOf(this, {}).empty();
}

void CPUInputOutputImageSet::checkWellFormed(const SharedPtr<const CPUInputOutputImageSet>& pImages,
                                             const JEXPerPixelCompiledFunctions& functions) {
    // Takes the pointer and not a reference, so a null set is reported like the other flaws.
    const TarnString flaw = flawOf(pImages.get(), outputOf(functions));
    REFUSE_RUN_UNLESS(flaw.empty(), flaw);
}

bool CPUInputOutputImageSet::isInSIMDOptimizedFormat() const {
    return allImages([](const ImageCPU* pImage) { return pImage->isInSIMDOptimizedFormat(); });
}

JEXPerPixelRuntimeInit::JEXPerPixelRuntimeInit(SharedPtr<const JEXPerPixelCompiledFunctions> pCompiledFunctions,
                                               SharedPtr<JEXRuntimeConstantsBase>& pConstants)
    : pCompiledFunctions_(std::move(pCompiledFunctions)) {
    REFUSE_RUN_UNLESS(pCompiledFunctions_, "No compiled per-pixel functions are given");
    // May replace the caller's pointer, which is taken by reference, so the member is copied from
    // it only afterwards. Both then refer to the same store.
    JEXRuntimeConstantsBase::ensure(pConstants, true, pCompiledFunctions_->getContextInfo().m_numConstantBuffers);
    pConstants_ = pConstants;
}

JEXPerPixelRuntimeInit::JEXPerPixelRuntimeInit(SharedPtr<const JEXPerPixelCompiledFunctions> pCompiledFunctions,
                                               const ParameterSet& parameters, const ParameterSet& dependents,
                                               const ImageSetPtr& pImages, const PositionExtentInImageSpace& region,
                                               SharedPtr<JEXRuntimeConstantsBase>& pConstants)
    : JEXPerPixelRuntimeInit(std::move(pCompiledFunctions), pConstants) {
    // The strict pass, whose bindings are thrown away: unknown names are refused here, before
    // anything is written to the constants. It reads the member because the parameter has been
    // moved from.
    const TarnString mismatch = mismatchOf(*pCompiledFunctions_, parameters, dependents, pImages.get());
    REFUSE_RUN_UNLESS(mismatch.empty(), mismatch);
    setConstantValues(parameters, dependents, pImages, region);
}

bool JEXPerPixelRuntimeInit::isInputSetCompatibleWithKernel(const ParameterSet& parameters,
                                                            const ParameterSet& dependents,
                                                            const ImageSetPtr& pImages) const {
    return mismatchOf(*pCompiledFunctions_, parameters, dependents, pImages.get()).empty();
}

// Binds leniently, so a name that the kernel does not know is no mistake here, though whatever
// else mismatch reports still refuses the call. Every refusal in this function stands before the
// write, so that a refused call leaves the earlier values and flags as they were.
void JEXPerPixelRuntimeInit::setConstantValues(const ParameterSet& parameters, const ParameterSet& dependents,
                                               const ImageSetPtr& pImages, const PositionExtentInImageSpace& region) {
    CPUInputOutputImageSet::checkWellFormed(pImages, *pCompiledFunctions_);
    ConstantBindings bindings(pCompiledFunctions_->general());
    bindings.knowDependents(dependentsOf(*pCompiledFunctions_));
    bindAll(bindings, parameters, dependents, *pImages, false);
    const TarnString mismatch = bindings.mismatch();
    REFUSE_RUN_UNLESS(mismatch.empty(), mismatch);

    const bool bAllSIMD = pImages->isInSIMDOptimizedFormat();
    // Rounds the width up to whole groups, since the code works on a group at a time: with four
    // pixels to a group, a region 10 across makes 3 groups and needs 12 pixels in each row. The
    // sum is in 64 bits so that a width near the largest int cannot overflow.
    const int64_t nGroups = (int64_t{region.extent[0]} + kJEXPixelsPerGroup - 1) / kJEXPixelsPerGroup;
    const int64_t nNeeded = nGroups * kJEXPixelsPerGroup;
    REFUSE_RUN_UNLESS(!bAllSIMD || nNeeded <= pImages->output().physicalWidth(),
                      "The SIMD-optimised output '" + pImages->outputImages.begin()->first + "' has rows of " +
                          toText(pImages->output().physicalWidth()) + " pixels, too few for a region " +
                          toText(region.extent[0]) + " pixels across, which takes " + toText(nNeeded));

    bindings.writeTo(*pConstants_);
    bHasValues_ = true;
    bAllUsingSIMDOptsSafe_ = bAllSIMD;
    // These describe the images given here, whose sizes and offsets are now in the constants. A
    // run may bring other images, so the runtime has to ask the set-up and not just its own
    // images.
    bAllPixelSize11_ = pImages->allImages([](const ImageCPU* pImage) { return pImage->pixelExtent() == float2(1); });
    bAllOffset00_ = pImages->allImages([](const ImageCPU* pImage) { return pImage->offset() == int2(0); });
    // Values may be set more than once, and names from the previous images must not linger.
    inputsPlacedAsTheOutput_.clear();
    const ImageCPU& output = pImages->output();
    for (const auto& [name, pInput] : pImages->inputImages) {
        // Unlike the two flags above, this compares with the output alone: an input with pixels of
        // size 2 qualifies if the output has the same size and offset.
        if (pInput->pixelExtent() == output.pixelExtent() && pInput->offset() == output.offset())
            inputsPlacedAsTheOutput_.insert(name);
    }
}

const JEXConstantContext* JEXPerPixelRuntimeInit::getConstantData() const {
    // Asked on each fetch and not once, because a set-up that shares the store can overwrite it at
    // any time in between.
    REFUSE_RUN_UNLESS(bHasValues_, "The set-up has no values yet: setConstantValues has not been called");
    REFUSE_RUN_UNLESS(pConstants_->isDedicatedTo(pCompiledFunctions_->general().spSM4RegMap),
                      "The set-up's values have since been replaced by those of another set-up that shares its "
                      "constants");
    // Points into the shared store and is no copy, so it is to be used before values are set
    // again.
    return &pConstants_->constantContext();
}

}  // namespace Tarn::DazedIdarodar
