/*
 * Runs a kernel's per-frame functions: one evaluates dependents, the others answer which region is
 * needed, changed or generated. The region calls meet in `evaluateRegion`, which binds the frame's
 * values, has them judged, writes the constants, runs the code and reads the result back. Each run
 * first takes a `SoleRun`, as all runs of one runtime write to the same constants. A function that
 * the kernel lacks is no error: dependents are then left alone, `generated` answers a default
 * region, and `needed` and `changed` hand back the region they were given.
 */
#include "backend_jex/runtime/JEXPerFrameRuntime.h"

#include "backend_jex/runtime/ConstantBindings.h"
#include "backend_utils/InternalConstants.h"
#include "backend_utils/RunRefusal.h"
#include "common/NumberText.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

// Only the bounding rectangle reaches the code, as minimum x and y, then maximum x and y;
// `regionOf` reads the same order back.
float4 cornersOf(const BoundingRegion& region) {
    const BoundingRect rect = region.boundingRect();
    return {rect.minimum()[0], rect.minimum()[1], rect.maximum()[0], rect.maximum()[1]};
}

BoundingRegion regionOf(const float4& corners) {
    const auto [x0, y0, x1, y1] = corners.components;
    // Corners in the wrong order stand for the default region: (5, 0, 3, 2) gives that, since 5 >
    // 3. Equal corners such as (3, 0, 3, 2) still make a rectangle, of no width.
    return x0 > x1 || y0 > y1 ? BoundingRegion() : BoundingRegion({x0, y0}, {x1, y1});
}

void setDODBuffers(ConstantBindings& bindings, const JEXPerFrameRuntime::DomainMap& domains) {
    // The answer of `bindValue` is dropped on purpose of the loop: a domain for which the function
    // has no register is passed over.
    for (const auto& [name, domain] : domains) bindings.bindValue(dodRegisterName(name), cornersOf(domain));
}

/// Adds the last values that a function needs, and answers what does not fit it, or nothing.
TarnString mismatchOf(ConstantBindings& bindings, const TarnVector<TarnString>& inputs,
                      const DataFlow::ParameterSet& parameters,
                      const JEXPerFrameRuntime::PixelExtentSetPtr& pPixelSizes) {
    bindings.bind(parameters, ValueKind::parameter);
    // A function has registers for the pixel sizes that it reads, and only for those.
    if (pPixelSizes) {
        for (const auto& [name, size] : pPixelSizes->inputs) {
            // A name that is no input of the kernel is a mistake, while a known input whose pixel
            // size the function does not read merely finds no register below. Binding after a
            // refusal does no harm, because `mismatch` reports the refusal first.
            if (std::ranges::find(inputs, name) == inputs.end())
                bindings.refuse("the kernel has no input '" + name + "'");
            bindings.bindValue(pixelSizeRegisterName(name), size);
        }
        if (!pPixelSizes->outputs.empty()) {
            // Only the first output's size is bound; further entries are not looked at.
            const auto& [output, size] = *pPixelSizes->outputs.begin();
            bindings.bindValue(pixelSizeRegisterName(outputImageName(output)), size);
        }
    }
    return bindings.mismatch();
}

/// The register that a region function takes its region argument in: the one region that comes in.
const RegisterMap::value_type& regionArgumentOf(const JEXFunction& function) {
    const RegisterMap::value_type* pFound = nullptr;
    for (const auto& entry : *function.spSM4RegMap) {
        if (!entry.second.mType.isRegion() || entry.second.mType.getQualifier() != EvqIn) continue;
        // The search runs through all registers instead of stopping at the first hit, so that a
        // second incoming region is caught here and not silently ignored.
        TARN_CHECK(!pFound, "!bFoundOutRegion");
        pFound = &entry;
    }
    TARN_CHECK(pFound, "bFoundOutRegion");
    return *pFound;
}

/// The register that a region function returns its region in.
const RegisterMap::value_type& resultOf(const JEXFunction& function, bool bMayFallBack) {
    const RegisterMap& registers = *function.spSM4RegMap;
    const auto isOutput = [](const RegisterMap::value_type& entry) {
        return entry.second.mRegType == SM4OperandType::output;
    };
    for (const auto& entry : registers) {
        const std::string_view name = entry.first;
        const auto last = name.rfind('_');
        // Only the text from the last underscore on is compared, so for a register named `a_b_c`
        // that is `_c`.
        if (isOutput(entry) && last != std::string_view::npos && name.substr(last) == returnValueSuffix) return entry;
    }
    // With no such name, the first output register in map order serves, provided that the caller
    // allows it and the register starts at offset 0. `needed` and `changed` allow it; `generated`
    // does not.
    const auto fallback = std::ranges::find_if(registers, isOutput);
    TARN_CHECK(bMayFallBack && fallback != registers.end(), "bOutputFound");
    TARN_CHECK(fallback->second.mStartOffset == 0, "regI->second.mStartOffset == 0");
    return *fallback;
}

JEXContextInfo contextInfoOf(const SharedPtr<const JEXPerFrameCompiledFunctions>& pFunctions) {
    REFUSE_RUN_UNLESS(pFunctions, "No compiled per-frame functions are given");
    return pFunctions->getContextInfo();
}

}  // namespace

// `pConstants` is a reference, so whatever `ensure` leaves in it is seen by the caller too and can
// be handed to the next runtime. `contextInfoOf` runs before the member takes over the pointer,
// and refuses a null one.
JEXPerFrameRuntime::JEXPerFrameRuntime(SharedPtr<const JEXPerFrameCompiledFunctions> pCompiledFunctions,
                                       SharedPtr<JEXRuntimeConstantsBase>& pConstants)
    : JEXRuntimeBase(false, contextInfoOf(pCompiledFunctions)), pCompiledFunctions_(std::move(pCompiledFunctions)) {
    JEXRuntimeConstantsBase::ensure(pConstants, false, pCompiledFunctions_->getContextInfo().m_numConstantBuffers);
    pConstants_ = pConstants;
}

void JEXPerFrameRuntime::evaluateDependents(const ParameterSet& parameters, ParameterSet& dependents,
                                            const PixelExtentSetPtr& pPixelSizes) {
    const SoleRun sole(*this);
    const JEXFunction* pFunction = pCompiledFunctions_->pEvaluateDependents();
    // Leaves before the parameters are judged, so without a function even unknown names go
    // unreported.
    if (!pFunction) return;

    ConstantBindings bindings(*pFunction, "pixel size");
    const TarnString mismatch =
        mismatchOf(bindings, pCompiledFunctions_->orderedImageParameters(), parameters, pPixelSizes);
    REFUSE_RUN_UNLESS(mismatch.empty(), mismatch);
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
    const SoleRun sole(*this);
    const JEXFunction* pFunction = pCompiledFunctions_->pGenerated();
    if (!pFunction) return {};
    ConstantBindings bindings(*pFunction, "pixel size");
    return evaluateRegion(*pFunction, bindings, {domains, parameters, dependents, pPixelSizes}, false);
}

BoundingRegion JEXPerFrameRuntime::needed_or_changed(const JEXFunction* pFunction, const BoundingRegion& region,
                                                     const TarnString& input, const Frame& frame) {
    const SoleRun sole(*this);
    if (!pFunction) {
        getInputNameAsIndex(input);  // Refuses an input that the kernel does not have, as the function would.
        return region;
    }
    // The index comes from the function's own map, because it is this function's code that will
    // read it.
    const auto index = pFunction->spImageNameToIndexMap_->find(input);
    REFUSE_RUN_UNLESS(index != pFunction->spImageNameToIndexMap_->end(), "The kernel has no input '" + input + "'");

    using namespace InternalConstants;
    ConstantBindings bindings(*pFunction, "pixel size");
    // The region's register is found by its type and qualifier, as its name is not fixed here.
    bindings.bindValue(regionArgumentOf(*pFunction).first, cornersOf(region));
    TARN_CHECK(bindings.bindValue(neededChangedInputIndexParameterName_, static_cast<int>(index->second)),
               "indexBufferI != pRegMap->end()");
    return evaluateRegion(*pFunction, bindings, frame, true);
}

BoundingRegion JEXPerFrameRuntime::evaluateRegion(const JEXFunction& function, ConstantBindings& bindings,
                                                  const Frame& frame, bool bMayFallBack) {
    // Dependents are registered under a name of their own, apart from parameters. One that the
    // function lacks is passed over, unlike an unknown parameter, which `mismatchOf` refuses.
    for (const auto& [name, pValue] : frame.dependents) bindings.bind(asInputRegisterName(name), pValue);
    setDODBuffers(bindings, frame.domains);
    const TarnString mismatch =
        mismatchOf(bindings, pCompiledFunctions_->orderedImageParameters(), frame.parameters, frame.pPixelSizes);
    REFUSE_RUN_UNLESS(mismatch.empty(), mismatch);
    // The result register is settled before anything is written or run, so a function without a
    // usable one fails with the constants untouched.
    const RegisterMap::value_type& result = resultOf(function, bMayFallBack);
    bindings.writeTo(*pConstants_);
    runOnce(function, *pConstants_);
    return regionOf(*DataFlow::valueIf<float4>(ConstructParameterFromReg(result).get()));
}

TarnVector<BoundingRegion> JEXPerFrameRuntime::getInputDODsAsVector(const DomainMap& inputDODs) const {
    const TarnVector<TarnString>& inputs = pCompiledFunctions_->orderedImageParameters();
    // Equal counts alone prove little: for inputs a and b, domains for a and c pass here and are
    // refused below at b. The answer follows the order of the kernel's inputs, not that of the
    // map.
    REFUSE_RUN_UNLESS(inputDODs.size() == inputs.size(), "Domains are given for " + toText(inputDODs.size()) +
                                                             " inputs, where the kernel has " + toText(inputs.size()));
    TarnVector<BoundingRegion> domains;
    for (const TarnString& input : inputs) {
        const auto domain = inputDODs.find(input);
        REFUSE_RUN_UNLESS(domain != inputDODs.end(), "No domain is given for the input '" + input + "'");
        domains.push_back(domain->second);
    }
    return domains;
}

int JEXPerFrameRuntime::getInputNameAsIndex(const TarnString& input) const {
    const TarnVector<TarnString>& inputs = pCompiledFunctions_->orderedImageParameters();
    const auto position = std::ranges::find(inputs, input);
    REFUSE_RUN_UNLESS(position != inputs.end(), "The kernel has no input '" + input + "'");
    // Counts from zero: the third input gives 2.
    return static_cast<int>(position - inputs.begin());
}

}  // namespace Tarn::DazedIdarodar
