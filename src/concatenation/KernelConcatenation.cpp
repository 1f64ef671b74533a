#include "concatenation/KernelConcatenation.h"

#include "backend_utils/KernelData.h"
#include "concatenation/Rebuild.h"
#include "concatenation/TreeMerge.h"
#include "parser/tree/Nodes.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

/// Enters one kernel's parameters and dependents under their new names.
NameMap addSuffixed(KernelInterface::Fields& merged, const KernelInterface& source, const char* suffix) {
    NameMap names;
    for (const auto& [name, info] : source.parameterMap()) {
        const TarnString& newName = names[name] = name + suffix;
        merged.parameterMap.try_emplace(newName, newName, info.type(), info.metadata());
    }
    for (const auto& [name, type] : source.dependentMap()) merged.dependentMap.try_emplace(name + suffix, type);
    return names;
}

KernelInterface mergeKernelInterfaces(const KernelInterface& first, const KernelInterface& second,
                                      TarnVector<NameMap>& nameMaps) {
    KernelInterface merged;
    KernelInterface::Fields& fields = merged.edit();
    fields.name = "_concatenatedKernel";
    fields.kernelMetadata = first.kernelMetadata();
    fields.inputMap = first.inputMap();
    fields.orderedImageParameters = first.orderedImageParameters();
    fields.outputMap = second.outputMap();
    for (auto& [name, output] : fields.outputMap) {
        for (const auto& [firstName, intermediate] : first.outputMap()) {
            output.usedInPixelSize |= intermediate.usedInPixelSize;
            output.usedInPixelAspectRatio |= intermediate.usedInPixelAspectRatio;
        }
    }
    fields.callsOutCoord = first.callsOutCoord() || second.callsOutCoord();
    nameMaps = {addSuffixed(fields, first, kFirstSuffix), addSuffixed(fields, second, kSecondSuffix)};
    return merged;
}

ParameterDataPtr renamed(const ParameterData& record, const char* suffix, int idShift = 0) {
    return makeShared<ParameterData>(record.name() + suffix, record.aliasedName(), record.type(), record.id() + idShift,
                                     record.qualifier(), record.classification());
}

KernelVariables buildConcatenatedParameterData(const KernelData& first, const KernelData& second,
                                               const MergedTree& tree) {
    const auto merge = [&](const ParameterDataList& ofFirst, const ParameterDataList& ofSecond) {
        ParameterDataList merged;
        for (const ParameterDataPtr& p : ofFirst)
            merged.push_back(renamed(*p, p->type().isImage() ? "" : kFirstSuffix));
        for (const ParameterDataPtr& p : ofSecond) {
            if (!p->type().isImage()) merged.push_back(renamed(*p, kSecondSuffix, tree.idShift));
        }
        return merged;
    };

    KernelVariables variables;
    variables.internals = merge(first.internalMutablePerPixelVariables(), second.internalMutablePerPixelVariables());
    variables.internals.push_back(recordOf(*tree.pGlobalVar, ParameterData::CLASSIFICATION_REWRITTEN));
    variables.globals = merge(first.globals(), second.globals());
    variables.dependents = merge(first.dependents(), second.dependents());
    for (const ParameterDataPtr& p : second.outputs()) variables.outputs.push_back(renamed(*p, "", tree.idShift));
    return variables;
}

/// Follows the names of the kernels fused so far through one more fusion.
void composeNameMaps(TarnVector<NameMap>& nameMaps, const TarnVector<NameMap>& ofPair) {
    for (NameMap& names : nameMaps) {
        for (auto& [declared, fused] : names) fused = ofPair.front().at(fused);
    }
    nameMaps.push_back(ofPair.back());
}

}  // namespace

ConcatenatedOutput concatenateKernelPair(const Kernel& first, const Kernel& second) {
    ConcatenatedOutput result;
    KernelInterface merged = mergeKernelInterfaces(first.kernelInterface(), second.kernelInterface(), result.nameMaps);
    const MergedTree tree = mergeKernelTrees(*castNodeToAggregate(first.pRoot()), *castNodeToAggregate(second.pRoot()));
    const KernelVariables variables = buildConcatenatedParameterData(*first.pKernelData(), *second.pKernelData(), tree);
    result.pKernel = rebuildKernelFromTree(tree.pRoot, std::move(merged), variables);
    return result;
}

ConcatenatedOutput concatenateKernelList(const TarnVector<SharedPtr<Kernel>>& kernels) {
    TARN_CHECK(kernels.size() > 1, "kernels.size() > 1");
    ConcatenatedOutput chain = concatenateKernelPair(*kernels[0], *kernels[1]);
    for (std::size_t i = 2; i < kernels.size(); ++i) {
        const ConcatenatedOutput pair = concatenateKernelPair(*chain.pKernel, *kernels[i]);
        chain.pKernel = pair.pKernel;
        composeNameMaps(chain.nameMaps, pair.nameMaps);
    }
    return chain;
}

}  // namespace Tarn::DazedIdarodar
