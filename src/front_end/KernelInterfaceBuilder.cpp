/*
 * Gathers what a host needs to know of a kernel from three sources: the compiler's declarations,
 * the symbols of the per-pixel tree and the analysis of each function. Declarations fill the
 * parameter, dependent and input maps first. The tree then adds the outputs it mentions, and the
 * function data marks how the images in those maps are used. The per-pixel maps come last, because
 * they look parameters up in the finished `parameterMap`.
 */
#include "front_end/KernelInterfaceBuilder.h"

#include "backend_utils/BackEndTypeUtils.h"
#include "backend_utils/FunctionData.h"
#include "backend_utils/KernelData.h"
#include "front_end/FrontEndCompiler.h"
#include "parser/tree/Traverser.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

namespace {

// The root must be an aggregate. A symbol is visited at each place it occurs, so visitors have to
// tolerate repeats; those here do so with `try_emplace`, which keeps the first entry.
template <class Visit>
void forEachSymbol(const TIntermNodePtr& pTree, Visit visit) {
    TARN_CHECK(castNodeToAggregate(pTree), "pNode");
    forEachNode<TIntermSymbol>(*pTree, visit);
}

/// Outputs are left out: only those in use count.
void addDeclaration(KernelInterface::Fields& fields, const TVariable& variable) {
    const TarnString& name = variable.getName();
    const TType& type = variable.getType();
    switch (type.getQualifier()) {
        case EvqGlobalParameter:
            fields.parameterMap.try_emplace(name, name, getVornikType(type), variable.metadata());
            break;
        case EvqGlobalDependent: fields.dependentMap.try_emplace(name, getVornikType(type)); break;
        // The sample type stays `unknown` unless `addImageUses` finds a function that samples the
        // image.
        case EvqGlobalInput: fields.inputMap.try_emplace(name, type.getNominalSize(), SampleType::unknown); break;
        default: TARN_CHECK(type.getQualifier() == EvqGlobalOutput, "false");
    }
}

// Any sampler other than nearest counts as linear. An image without a sampler fails the check, as
// the caller passes only images found to be sampled.
SampleType sampleTypeOf(const ParameterData& image) {
    TARN_CHECK(image.samplerType() != ParameterData::SAMPLER_NONE, "false");
    return image.samplerType() == ParameterData::SAMPLER_NEAREST ? SampleType::nearest : SampleType::linear;
}

// Called once for each function. The flags are only ever raised, so a use in one function is not
// undone by another that lacks it.
void addImageUses(KernelInterface::Fields& fields, const FunctionData& function) {
    const auto addGeometryUses = [&](const TarnString& name, auto& image) {
        if (function.findPixelExtentImage(name)) image.usedInPixelSize = true;
        if (function.findPARImage(name)) image.usedInPixelAspectRatio = true;
    };
    for (auto& [name, input] : fields.inputMap) {
        // A function that does not sample this input leaves the type as it was.
        if (const ParameterDataPtr pSampled = function.findSampledImage(name))
            input.sampleType = sampleTypeOf(*pSampled);
        addGeometryUses(name, input);
    }
    for (auto& [name, output] : fields.outputMap) addGeometryUses(name, output);
    if (function.callsOutCoord()) fields.callsOutCoord = true;
}

}  // namespace

KernelInterface buildKernelInterface(const FrontEndCompiler& compiler, const TIntermNodePtr& pPerPixelTree,
                                     const KernelData& kernelData) {
    KernelInterface kernelInterface;
    KernelInterface::Fields& fields = kernelInterface.edit();
    fields.name = compiler.name();
    fields.kernelMetadata = compiler.kernelMetadata();
    fields.orderedImageParameters = compiler.orderedImageParameters();
    fields.orderedParameters = compiler.orderedParameters();
    fields.orderedDependents = compiler.orderedDependents();

    for (const auto& [name, pVariable] : compiler.globalVariables()) addDeclaration(fields, *pVariable);
    forEachSymbol(pPerPixelTree, [&](const TIntermSymbol& symbol) {
        if (symbol.getQualifier() != EvqGlobalOutput) return;
        const TarnString& name = symbol.getName();
        // The index is the place among all declared outputs, not among those used: if only the
        // third of three is mentioned, its index is 2.
        fields.outputMap.try_emplace(name, compiler.outputImageIndex(name), symbol.getNominalSize());
    });
    // Has to follow the filling of both image maps, since it marks only entries that exist.
    for (const auto& pFunction : kernelData.functions()) addImageUses(fields, *pFunction);
    buildPerPixelFunctionsMaps(kernelInterface, pPerPixelTree);
    return kernelInterface;
}

void buildPerPixelFunctionsMaps(KernelInterface& kernelInterface, const TIntermNodePtr& pPerPixelTree) {
    KernelInterface::Fields& fields = kernelInterface.edit();
    forEachSymbol(pPerPixelTree, [&](const TIntermSymbol& symbol) {
        const TarnString& name = symbol.getName();
        if (symbol.getQualifier() == EvqGlobalParameter) {
            // Parameters are taken from the declared entry, which has the metadata that a symbol
            // in the tree is not asked for here. Dependents need only their type, so the symbol is
            // enough.
            const auto pos = fields.parameterMap.find(name);
            TARN_CHECK(pos != fields.parameterMap.end(), "pos != ki.parameterMap_.end()");
            fields.perPixelFunctionsParameterMap.try_emplace(name, pos->second);
        } else if (symbol.getQualifier() == EvqGlobalDependent) {
            fields.perPixelFunctionsDependentMap.try_emplace(name, getVornikType(symbol.getType()));
        }
    });
}

}  // namespace Tarn::DazedIdarodar
