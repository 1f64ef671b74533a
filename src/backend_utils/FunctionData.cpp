/*
 * Answers questions about one analysed function from two sets of uses: `own_` has what its body
 * touches, and `reachable_` adds what its callees touch. The finders search the function's own
 * lists, while the tests and collectors read `reachable_`, which is filled at the very end of
 * `analyzeFunctionDefinition`, so they tell nothing before that. `coalesceParametersFromCallGraph`
 * then matches `reachable_` against the kernel's lists to build one flat parameter list, and needs
 * the `KernelData` to be alive. The stream operator prints the record for debugging.
 */
#include "backend_utils/FunctionData.h"

#include <algorithm>
#include <ostream>

#include "backend_utils/InternalConstants.h"
#include "backend_utils/KernelData.h"
#include "common/Constants.h"
#include "parser/tree/Nodes.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

using enum ParameterData::ParameterQualifier;

namespace {

ParameterDataPtr findByEitherName(const ParameterDataList& list, std::string_view name) {
    // The parameters of `needed` and `changed` carry a fixed name and keep the declared one as
    // their alias, so a symbol from the body is found by its alias. An empty search name is tried
    // against the names only.
    const auto found = std::ranges::find_if(list, [&](const ParameterDataPtr& pRecord) {
        return pRecord->name() == name || (!name.empty() && pRecord->aliasedName() == name);
    });
    return found != list.end() ? *found : nullptr;
}

void addTo(ParameterDataSet& result, const UniqueParameterDataList& list) {
    result.insert(list.records().begin(), list.records().end());
}

ParameterDataPtr withQualifier(const ParameterData& record, ParameterData::ParameterQualifier qualifier) {
    // The kernel's records are shared by its functions, so the qualifier is changed on a copy. Set
    // in place, it would change for the other functions as well.
    ParameterDataPtr pCopy = makeShared<ParameterData>(record);
    pCopy->setQualifier(qualifier);
    return pCopy;
}

}  // namespace

ParameterDataPtr FunctionData::findParameter(std::string_view name) const {
    return findByEitherName(parameters_, name);
}

ParameterDataPtr FunctionData::findReassignedParameter(std::string_view name) const {
    return findByEitherName(reassignedParameters_, name);
}

ParameterDataPtr FunctionData::findLocal(int id) const {
    // The key is the symbol id, so two locals with one name but different ids stay apart.
    const auto found = localVariables_.find(id);
    return found != localVariables_.end() ? found->second : nullptr;
}

ParameterDataPtr FunctionData::findIntrinsicGlobalUsed(std::string_view name) const {
    return findByName(own_.intrinsicGlobals.records(), name);
}

ParameterDataPtr FunctionData::findSampledImage(std::string_view name) const {
    const auto found = std::ranges::find_if(sampledImages_, [&](const ParameterDataPtr& pImage) {
        return pImage->classification() == ParameterData::CLASSIFICATION_GLOBAL && pImage->name() == name;
    });
    return found != sampledImages_.end() ? *found : nullptr;
}

ParameterDataPtr FunctionData::findPixelExtentImage(std::string_view name) const {
    return findByName(pixelExtentImagesUsed_, name);
}

ParameterDataPtr FunctionData::findPARImage(std::string_view name) const {
    return findByName(parImagesUsed_, name);
}

bool FunctionData::assignsDependent(const ParameterDataPtr& pDependent) const {
    return reachable_.dependentsAssigned.contains(pDependent);
}

bool FunctionData::usesDependent(const ParameterDataPtr& pDependent) const {
    return reachable_.dependentsUsed.contains(pDependent);
}

bool FunctionData::usesGlobalVariable(const ParameterDataPtr& pGlobal) const {
    return reachable_.globalVariables.contains(pGlobal);
}

bool FunctionData::usesIntrinsicGlobal(const ParameterDataPtr& pGlobal) const {
    return reachable_.intrinsicGlobals.contains(pGlobal);
}

bool FunctionData::usesOutputPixel(const ParameterDataPtr& pOutput) const {
    return reachable_.outputPixels.contains(pOutput);
}

bool FunctionData::usesOutputPixelForPAROps(const ParameterDataPtr& pOutput) const {
    return reachable_.outputPixelsForPAROps.contains(pOutput);
}

void FunctionData::collectDependentsAssigned(ParameterDataSet& result) const {
    result.clear();
    addTo(result, reachable_.dependentsAssigned);
}

void FunctionData::collectOutputPixelsUsed(ParameterDataSet& result) const {
    result.clear();
    addTo(result, reachable_.outputPixels);
}

void FunctionData::collectMutablePerPixelVariablesUsed(ParameterDataSet& result) const {
    result.clear();
    addTo(result, reachable_.mutablesUsed);
}

void FunctionData::collectMutablePerPixelVariablesAssigned(ParameterDataSet& result) const {
    // A caller that wants this function's variables alone must pass an empty set.
    addTo(result, reachable_.mutablesAssigned);
}

void FunctionData::Uses::add(const Uses& other) {
    // A list that is added to `Uses` must be added here too, or the callees' entries in it would
    // not reach their callers.
    for (const auto list :
         {&Uses::intrinsicGlobals, &Uses::dependentsUsed, &Uses::dependentsAssigned, &Uses::globalVariables,
          &Uses::outputPixels, &Uses::outputPixelsForPAROps, &Uses::mutablesUsed, &Uses::mutablesAssigned}) {
        (this->*list).addAll(other.*list);
    }
}

// The order is the function's own parameters, dependents, outputs, output images, globals and
// intrinsic globals. The loops run over the kernel's lists rather than over `reachable_`, so
// within a group the order is the kernel's and not that of first use. The result is built anew, so
// a second call replaces the list instead of adding to it.
void FunctionData::coalesceParametersFromCallGraph() {
    const SharedPtr<KernelData> pKernelData = kernelData();
    ParameterDataList result;
    for (const ParameterDataPtr& pParameter : parameters_) {
        // A parameter that is out or in/out may be written already and keeps its qualifier. The
        // record in `parameters_` must stay QUALIFIER_IN, because `matchesPrototype` and
        // `bindCallArguments` read it to decide whether a call writes to its argument.
        const bool bReassigned = pParameter->qualifier() == QUALIFIER_IN && findReassignedParameter(pParameter->name());
        result.push_back(bReassigned ? withQualifier(*pParameter, QUALIFIER_INREASSIGNED) : pParameter);
    }
    for (const ParameterDataPtr& pDependent : pKernelData->dependents()) {
        // Assignment is tested first, so a dependent that is both assigned and used gets one
        // entry, as QUALIFIER_OUT.
        if (assignsDependent(pDependent)) {
            result.push_back(withQualifier(*pDependent, QUALIFIER_OUT));
        } else if (usesDependent(pDependent)) {
            result.push_back(withQualifier(*pDependent, QUALIFIER_IN));
        }
    }
    for (const ParameterDataPtr& pOutput : pKernelData->outputs()) {
        if (usesOutputPixel(pOutput)) result.push_back(pOutput);
    }
    for (const ParameterDataPtr& pOutput : pKernelData->outputs()) {
        if (!usesOutputPixelForPAROps(pOutput)) continue;
        result.push_back(makeShared<ParameterData>(InternalConstants::outImageParameterName_, "", Type::IMAGE4,
                                                   ParameterData::kNoId, QUALIFIER_IN,
                                                   ParameterData::CLASSIFICATION_NORMAL));
    }
    for (const ParameterDataPtr& pGlobal : pKernelData->globals()) {
        if (usesGlobalVariable(pGlobal)) result.push_back(pGlobal);
    }
    for (const ParameterDataPtr& pGlobal : pKernelData->intrinsicGlobals()) {
        if (usesIntrinsicGlobal(pGlobal)) result.push_back(pGlobal);
    }
    coalescedParameters_ = std::move(result);
}

SharedPtr<KernelData> FunctionData::kernelData() const {
    // The pointer is weak because the kernel owns its functions, and a strong one back would keep
    // both alive for good. It is empty until `analyzeFunctionDefinition` sets it.
    SharedPtr<KernelData> pKernelData = pKernelData_.lock();
    TARN_CHECK(pKernelData, "pKernelData");
    return pKernelData;
}

bool FunctionData::isNeededOrChanged() const {
    return name_ == Constants::neededFunctionName_ || name_ == Constants::changedFunctionName_;
}

// The three tests nest: `needed` and `changed` are region functions, and region functions are
// per-frame functions. The dependents' function is per-frame but not a region function, so it may
// not call dod.
bool FunctionData::isRegionFunction() const {
    return isNeededOrChanged() || name_ == Constants::generatedFunctionName_;
}

bool FunctionData::isPerFrameFunction() const {
    return isRegionFunction() || name_ == Constants::evaluateDependentsFunctionName_;
}

void FunctionData::report(InfoType type, const TIntermNode& node, TarnString message) {
    // Errors and warnings share one list, in the order of the walk. Reporting does not stop the
    // walk by itself; a caller that must stop returns as well.
    errorsAndWarnings_.emplace_back(node.sourceLoc().inputStringId, node.sourceLoc().line, std::move(message), type);
}

std::ostream& operator<<(std::ostream& out, const FunctionData& function) {
    constexpr int kRuleLength = 65;
    ParameterDataList locals;
    for (const auto& [id, pLocal] : function.localVariables_) locals.push_back(pLocal);

    out << TarnString(kRuleLength, '>') << '\n' << function.returnType_ << ' ' << function.name_ << "(...)\n";
    printSection(out, "Parameters", function.parameters_);
    printSection(out, "Parameters Reassigned", function.reassignedParameters_);
    printSection(out, "Local Variables", locals);
    // These sections show what was recorded for the body itself. What the callees touch appears
    // among the coalesced parameters, once those have been worked out.
    printSection(out, "Global Variables", function.own_.globalVariables.records());
    printSection(out, "Dependents assigned", function.own_.dependentsAssigned.records());
    printSection(out, "Dependents used", function.own_.dependentsUsed.records());
    printSection(out, "Output Pixels used", function.own_.outputPixels.records());
    printSection(out, "Output Pixels for PAR ops used", function.own_.outputPixelsForPAROps.records());
    printSection(out, "Intrinsic globals used", function.own_.intrinsicGlobals.records());
    printSection(out, "PixelExtentImages used", function.pixelExtentImagesUsed_);
    printSection(out, "PAR images used", function.parImagesUsed_);
    out << "\nFunctions called:\n";
    for (const auto& pCallee : function.functionsCalled_) {
        // Callees are held weakly, so one that no longer exists is left out.
        if (const SharedPtr<FunctionData> pLive = pCallee.lock()) out << pLive->name_ << '\n';
    }
    printSection(out, "Coalesced parameters derived from graph", function.coalescedParameters_);
    return out;
}

}  // namespace Tarn::DazedIdarodar
