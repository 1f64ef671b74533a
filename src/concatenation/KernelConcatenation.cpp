#include "concatenation/KernelConcatenation.h"

#include "backend_utils/InternalConstants.h"
#include "backend_utils/KernelData.h"
#include "concatenation/ConcatenateUtils.h"
#include "concatenation/Rebuild.h"
#include "concatenation/TreeMerge.h"
#include "parser/tree/Nodes.h"
#include "parser/tree/Traverser.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

/// Every variable of a kernel that fusion renames: its parameters, dependents and global variables.
TarnSet<TarnString> renamedVariablesOf(const Kernel& kernel) {
    TarnSet<TarnString> names;
    const KernelInterface& kernelInterface = kernel.kernelInterface();
    for (const auto& [name, info] : kernelInterface.parameterMap()) names.insert(name);
    for (const auto& [name, type] : kernelInterface.dependentMap()) names.insert(name);
    const KernelData& data = *kernel.pKernelData();
    for (const auto* pList : {&data.internalMutablePerPixelVariables(), &data.globals(), &data.dependents()}) {
        for (const ParameterDataPtr& pRecord : *pList)
            if (!pRecord->type().isImage()) names.insert(pRecord->name());
    }
    forEachNode<TIntermSymbol>(*kernel.pRoot(), [&](const TIntermSymbol& symbol) {
        if (isRenamedVariable(symbol)) names.insert(symbol.getName());
    });
    return names;
}

/// Each variable's name with its kernel's suffix, repeated where an image or another variable has that name already.
/// Images keep their names, since the host gives images by name; the name maps tell it where a parameter went.
NameMap suffixed(const TarnSet<TarnString>& variables, const char* suffix, TarnSet<TarnString>& taken) {
    NameMap names;
    for (const TarnString& name : variables) {
        TarnString newName = name + suffix;
        while (taken.contains(newName)) newName += suffix;
        taken.insert(newName);
        names.emplace(name, std::move(newName));
    }
    return names;
}

FusedNames chooseNames(const Kernel& first, const Kernel& second) {
    TarnSet<TarnString> taken;
    for (const auto& [name, input] : first.kernelInterface().inputMap()) taken.insert(name);
    for (const auto& [name, output] : second.kernelInterface().outputMap()) taken.insert(name);
    taken.insert(InternalConstants::connectingVariableName_);
    FusedNames names;
    names.first = suffixed(renamedVariablesOf(first), kFirstSuffix, taken);
    names.second = suffixed(renamedVariablesOf(second), kSecondSuffix, taken);
    return names;
}

/// Enters one kernel's parameters and dependents under their new names, in their order, and answers where each
/// parameter went.
NameMap addRenamed(KernelInterface::Fields& merged, const KernelInterface& source, const NameMap& variables) {
    NameMap parameters;
    for (const auto& [name, info] : source.parameterMap()) {
        const TarnString& newName = parameters[name] = variables.at(name);
        merged.parameterMap.try_emplace(newName, newName, info.type(), info.metadata());
    }
    // Both kernels' declared orders, the first's before the second's, for a host that lists the values so.
    for (const TarnString& name : source.orderedParameters()) merged.orderedParameters.push_back(variables.at(name));
    for (const auto& [name, type] : source.dependentMap()) merged.dependentMap.try_emplace(variables.at(name), type);
    for (const TarnString& name : source.orderedDependents()) merged.orderedDependents.push_back(variables.at(name));
    return parameters;
}

KernelInterface mergeKernelInterfaces(const KernelInterface& first, const KernelInterface& second,
                                      const FusedNames& names, TarnVector<NameMap>& nameMaps) {
    KernelInterface merged;
    KernelInterface::Fields& fields = merged.edit();
    fields.name = "_concatenatedKernel";
    fields.kernelMetadata = first.kernelMetadata();
    fields.inputMap = first.inputMap();
    fields.orderedImageParameters = first.orderedImageParameters();
    // The fused code is both kernels' code and asks for what either asked for, and a back end sets only what the
    // interface says is asked for: so the inputs keep their flags, the output takes those of the first kernel's output,
    // which it now is, and an `outCoord` of either kernel counts.
    fields.outputMap = second.outputMap();
    for (auto& [name, output] : fields.outputMap) {
        for (const auto& [firstName, intermediate] : first.outputMap()) {
            output.usedInPixelSize |= intermediate.usedInPixelSize;
            output.usedInPixelAspectRatio |= intermediate.usedInPixelAspectRatio;
        }
    }
    fields.callsOutCoord = first.callsOutCoord() || second.callsOutCoord();
    nameMaps = {addRenamed(fields, first, names.first), addRenamed(fields, second, names.second)};
    return merged;
}

ParameterDataPtr renamed(const ParameterData& record, const TarnString& name, int idShift = 0) {
    return makeShared<ParameterData>(name, record.aliasedName(), record.type(), record.id() + idShift,
                                     record.qualifier(), record.classification());
}

KernelVariables buildConcatenatedParameterData(const KernelData& first, const KernelData& second,
                                               const MergedTree& tree, const FusedNames& names) {
    const auto merge = [&](const ParameterDataList& ofFirst, const ParameterDataList& ofSecond) {
        ParameterDataList merged;
        for (const ParameterDataPtr& p : ofFirst)
            merged.push_back(renamed(*p, p->type().isImage() ? p->name() : names.first.at(p->name())));
        for (const ParameterDataPtr& p : ofSecond) {
            if (!p->type().isImage()) merged.push_back(renamed(*p, names.second.at(p->name()), tree.idShift));
        }
        return merged;
    };

    KernelVariables variables;
    variables.internals = merge(first.internalMutablePerPixelVariables(), second.internalMutablePerPixelVariables());
    variables.internals.push_back(recordOf(*tree.pGlobalVar, ParameterData::CLASSIFICATION_REWRITTEN));
    variables.globals = merge(first.globals(), second.globals());
    variables.dependents = merge(first.dependents(), second.dependents());
    for (const ParameterDataPtr& p : second.outputs())
        variables.outputs.push_back(renamed(*p, p->name(), tree.idShift));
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
    const FusedNames names = chooseNames(first, second);
    KernelInterface merged =
        mergeKernelInterfaces(first.kernelInterface(), second.kernelInterface(), names, result.nameMaps);
    const MergedTree tree =
        mergeKernelTrees(*castNodeToAggregate(first.pRoot()), *castNodeToAggregate(second.pRoot()), names);
    const KernelVariables variables =
        buildConcatenatedParameterData(*first.pKernelData(), *second.pKernelData(), tree, names);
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
