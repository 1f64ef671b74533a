/*
 * Turns a kernel's syntax tree and its global variables into parameter records and analysed
 * functions, and collects errors and warnings on the way. The globals come either from a symbol
 * map or from ready-made lists; both routes first fill the record lists and then analyse the
 * function definitions, callee first. Kernel source that came through the symbol map is then
 * checked as a whole, for unused globals, missing output and forbidden writes to dependents. Those
 * checks read what the functions recorded, so they must run last. Findings are gathered rather
 * than thrown, while broken preconditions fail at once.
 */
#include "backend_utils/KernelData.h"

#include <algorithm>
#include <ostream>

#include "backend_utils/BackEndTypeUtils.h"
#include "backend_utils/CallOrder.h"
#include "backend_utils/FunctionData.h"
#include "backend_utils/IntermediateUtils.h"
#include "common/Constants.h"
#include "parser/SymbolTable.h"
#include "parser/tree/Nodes.h"
#include "parser/tree/Traverser.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

using enum ParameterData::ParameterQualifier;
using enum ParameterData::ParameterClassification;

void KernelData::construct(const TarnMap<TarnString, SharedPtr<TVariable>>& globalVariables,
                           const TIntermNodePtr& pRoot, CodeSource codeSource) {
    globalData_.clear();
    for (const auto& [name, pVariable] : globalVariables) {
        // The id and location are kept beside the type because checkGlobals later looks up a
        // declaration's place by id.
        const TType& type = pVariable->getType();
        globalData_.push_back({name, type.getQualifier(), type, pVariable->getUniqueId(), pVariable->sourceLoc()});
    }
    constructFromGlobalData(pRoot, codeSource);
}

void KernelData::construct(ParameterDataList internalMutablePerPixelVariables, ParameterDataList globals,
                           ParameterDataList dependents, ParameterDataList outputs, const TIntermNodePtr& pRoot,
                           TarnString name) {
    name_ = std::move(name);
    // The lists are reversed on this route only. clone() hands its lists straight to
    // constructFromLists, so a copy does not turn the order round a second time.
    for (auto* pList : {&internalMutablePerPixelVariables, &globals, &dependents, &outputs})
        std::ranges::reverse(*pList);
    constructFromLists(std::move(internalMutablePerPixelVariables), globals, dependents, outputs, pRoot);
}

// Rebuilds the data from a cloned tree instead of copying the analysed functions, which belong to
// the old tree and its records. The copy takes the same route as the original: lists are copied
// record by record, while a symbol-map kernel starts again from globalData_ and so runs its checks
// again.
SharedPtr<KernelData> KernelData::clone() const {
    TARN_CHECK(pRoot_, "pRoot->getOp() == EOpSequence");
    const auto pClone = makeShared<KernelData>();
    if (bConstructedFromLists_) {
        pClone->constructFromLists(unsampledCopies(internalMutablePerPixelVariables()), unsampledCopies(globals()),
                                   unsampledCopies(dependents()), unsampledCopies(outputs()), pRoot_->clone());
    } else {
        pClone->globalData_ = globalData_;
        pClone->constructFromGlobalData(pRoot_->clone(), codeSource_);
    }
    return pClone;
}

void KernelData::constructFromGlobalData(const TIntermNodePtr& pRoot, CodeSource codeSource) {
    pRoot_ = pRoot;
    codeSource_ = codeSource;
    for (const GlobalData& global : globalData_) {
        const Type type = getVornikType(global.type);
        // Each record keeps the variable's id, by which checkGlobals matches it with symbols in
        // the tree and with its declaration.
        const auto record = [&](const Type& recordType, auto qualifier, auto classification) {
            return makeShared<ParameterData>(global.name, "", recordType, global.id, qualifier, classification);
        };
        switch (global.qualifier) {
            case EvqGlobalParameter: addGlobal(record(type, QUALIFIER_IN, CLASSIFICATION_GLOBAL)); break;
            case EvqGlobalInput: addGlobal(record(type.basicType(), QUALIFIER_IN, CLASSIFICATION_GLOBAL)); break;
            case EvqGlobalDependent: dependents_.add(record(type, QUALIFIER_INOUT, CLASSIFICATION_DEPENDENT)); break;
            case EvqGlobalOutput:
                outputs_.add(record(type.basicType(), QUALIFIER_OUT, CLASSIFICATION_OUTPUTPIXEL));
                break;
            // A global with any other qualifier is a broken precondition, not a finding about the
            // source.
            default: TARN_FAIL("false");
        }
    }

    // The records must be in place by now, since each function's analysis is handed this object.
    // The checks after it need the finished functions.
    buildFunctionData();
    // Code from any other source skips the whole-kernel checks, so it may lack an output or leave
    // globals unused without a finding.
    if (codeSource != CODE_SOURCE_KERNEL) return;
    checkGlobals();
    if (outputs().size() != 1) report(Error, "Kernel must have exactly one output image");
    checkDependentAssignment();
}

void KernelData::constructFromLists(ParameterDataList internalMutablePerPixelVariables,
                                    const ParameterDataList& globals, const ParameterDataList& dependents,
                                    const ParameterDataList& outputs, const TIntermNodePtr& pRoot) {
    pRoot_ = pRoot;
    // Tells clone() to copy the record lists, as globalData_ is not filled on this route.
    bConstructedFromLists_ = true;
    for (const ParameterDataPtr& pVariable : internalMutablePerPixelVariables)
        internalMutablePerPixelVariables_.add(pVariable);
    for (const ParameterDataPtr& pGlobal : globals) addGlobal(pGlobal);
    for (const ParameterDataPtr& pDependent : dependents) dependents_.addUnique(pDependent);
    for (const ParameterDataPtr& pOutput : outputs) outputs_.addUnique(pOutput);
    buildFunctionData();
}

void KernelData::addGlobal(const ParameterDataPtr& pGlobal) {
    // The count goes up only when the record was really added, so an image listed twice counts
    // once.
    if (globals_.addUnique(pGlobal) && pGlobal->type().isImage()) ++inputImageCount_;
}

void KernelData::buildFunctionData() {
    TARN_CHECK(isAggregateWithOp(pRoot_, EOpSequence), "pRoot->getOp() == EOpSequence");
    // Sorting comes before the sequence is read, so functions_ ends up in the same callee-first
    // order.
    orderDefinitionsCalleeFirst(pRoot_);
    const TIntermSequence& nodes = pRoot_->as<TIntermAggregate>()->getSequence();
    // A separate pass collects all defined names first, so the set is complete before any body is
    // analysed.
    for (const TIntermNodePtr& pNode : nodes) {
        if (isFunctionDefinition(pNode)) definedFunctions_.insert(pNode->as<TIntermAggregate>()->getName());
    }

    for (const TIntermNodePtr& pNode : nodes) {
        if (isFunctionDefinition(pNode)) {
            addFunction(castNodeToAggregate(pNode));
        } else if (pNode) {
            // Null entries are passed over; any other node outside a function is an error, but the
            // remaining functions are still analysed.
            report(Error, "only constants may be initialized outside a function", pNode->sourceLoc());
        }
    }
}

void KernelData::addFunction(const TIntermAggregatePtr& pDefinition) {
    const auto pFunction = makeShared<FunctionData>();
    // shared_from_this() requires that a shared pointer already owns this object, so a KernelData
    // must be made with makeShared before it is constructed from a tree.
    pFunction->analyzeFunctionDefinition(shared_from_this(), pDefinition);
    addFindingsOf(*pFunction);
    functions_.push_back(pFunction);

    // "f(float)" and "f_f1()" have one identifier, and the back ends would call one for the other.
    const auto [entry, bNew] =
        functionsByIdentifier_.emplace(FunctionData::getFunctionIdentifier(pDefinition), pFunction);
    // emplace keeps the earlier entry on a clash. The later function stays in functions_, but a
    // lookup by the shared identifier finds the first one.
    if (!bNew) {
        const TarnString message =
            "function '" + pFunction->name() + "' conflicts with function '" + entry->second->name() + "'";
        report(Error, isImported(*pFunction) ? messageInFunction(pFunction->name(), message) : message,
               pDefinition->sourceLoc());
    }
}

// The library prefix alone is not enough: when the source being compiled is not a kernel,
// functions with a prefix count as its own and their findings pass through unchanged.
bool KernelData::isImported(const FunctionData& function) const {
    return codeSource_ == CODE_SOURCE_KERNEL && !libraryOfFunction(function.name()).empty();
}

// What the functions of a library hold in themselves, the library's own compile gives under its name. A kernel that
// imports it repeats the errors, or it would pass for valid, and says whose line they give.
void KernelData::addFindingsOf(const FunctionData& function) {
    const bool bImported = isImported(function);
    for (const ErrorWarningInfo& info : function.errorsAndWarnings()) {
        if (!bImported) {
            errorsAndWarnings_.push_back(info);
        } else if (isError(info)) {
            report(Error, messageInFunction(function.name(), info.message), {info.inputStringId, info.line});
        }
    }
}

void KernelData::checkGlobals() {
    // A kernel without dependents needs no such function.
    if (!dependents().empty() && !findFunction(Constants::evaluateDependentsFunctionName_)) {
        report(Error, TarnString("filter requires function: ") + Constants::evaluateDependentsFunctionName_);
    }

    // Use is decided by the record's address, not its name, so the functions must refer to the
    // very records held in this object's lists.
    TarnHashSet<const ParameterData*> used;
    for (const SharedPtr<FunctionData>& pFunction : functions_) {
        const FunctionData::Uses& uses = pFunction->own_;
        for (const auto* pList :
             {&uses.dependentsUsed, &uses.globalVariables, &uses.outputPixels, &uses.outputPixelsForPAROps}) {
            for (const ParameterDataPtr& pRecord : pList->records()) used.insert(pRecord.get());
        }
    }
    const auto isUsed = [&](const ParameterDataPtr& pRecord) { return used.contains(pRecord.get()); };

    // none_of is true for an empty list, so a kernel with no outputs gets this error as well as
    // the one about needing exactly one. With two outputs of which one is used, only the latter
    // appears.
    if (std::ranges::none_of(outputs(), isUsed)) report(Error, "Filter does not produce output!");
    // A kernel may declare thousands of parameters and use none of them.
    TarnHashMap<int, TSourceLoc> declarations;
    for (const GlobalData& global : globalData_) declarations.try_emplace(global.id, global.loc);
    const auto declaration = [&](const ParameterData& record) {
        const auto found = declarations.find(record.id());
        // A record without a known declaration is reported at a default location.
        return found != declarations.end() ? found->second : TSourceLoc{};
    };
    // This loop and the next divide the unused dependents between them: initialized ones are
    // warned about here, the others below. A dependent that is used gets neither warning, even if
    // it was not initialized.
    for (const ParameterDataPtr& pDependent : initializedDependents()) {
        if (isUsed(pDependent)) continue;
        const Type& type = pDependent->type();
        // A single float gets the plain wording, while a vector, matrix or array may have been set
        // in part, and the message says so.
        const bool bHasParts = type.isArray() || type.isVector() || type.isMatrix();
        report(Warning,
               "global dependent variable '" + pDependent->name() + "' is initialized" +
                   (bHasParts ? " or partially initialized" : "") + ", but not used",
               declaration(*pDependent));
    }
    for (const ParameterDataPtr& pDependent : dependents()) {
        if (isUsed(pDependent) || findInitializedDependent(pDependent->name())) continue;
        report(
            Warning,
            "global dependent variable '" + pDependent->name() + "' is declared but is not being initialized or used",
            declaration(*pDependent));
    }
    // The walks give up at a call they refuse, and dod() names an image only to find its place: what the kernel names
    // anywhere is used. An imported function's ids come from its library's own compile, and it names no global.
    TarnHashSet<int> named;
    forEachNode<TIntermSymbol>(*pRoot_, [&](const TIntermSymbol& symbol) {
        const TQualifier qualifier = symbol.getQualifier();
        if (qualifier == EvqGlobalParameter || qualifier == EvqGlobalInput || qualifier == EvqGlobalOutput) {
            named.insert(symbol.getId());
        }
    });
    // Dependents are left out because the two loops above deal with them.
    for (const auto* pList : {&globals(), &outputs()}) {
        for (const ParameterDataPtr& pGlobal : *pList) {
            if (named.contains(pGlobal->id())) continue;
            report(Warning, "global variable '" + pGlobal->name() + "' is declared but is not being used",
                   declaration(*pGlobal));
        }
    }
}

// Reports one error for each pair of function and dependent: two dependents assigned in two of
// these functions give four. A function the kernel does not define is skipped.
void KernelData::checkDependentAssignment() {
    for (const char* name :
         {Constants::neededFunctionName_, Constants::changedFunctionName_, Constants::generatedFunctionName_}) {
        const SharedPtr<FunctionData> pFunction = findFunction(name);
        if (!pFunction) continue;
        for (const ParameterDataPtr& pDependent : dependents()) {
            if (!pFunction->assignsDependent(pDependent)) continue;
            report(Error, "cannot modify dependent '" + pDependent->name() + "' in function '" + name + "'");
        }
    }
}

void KernelData::report(InfoType type, TarnString message, TSourceLoc loc) {
    errorsAndWarnings_.emplace_back(loc.inputStringId, loc.line, std::move(message), type);
}

ParameterDataPtr KernelData::findInitializedDependent(std::string_view name) const {
    return initializedDependents_.find(name);
}

ParameterDataPtr KernelData::findMutablePerPixelVariable(std::string_view name) const {
    return internalMutablePerPixelVariables_.find(name);
}

// Accepts either an identifier or a full name. The map answers for identifiers, and the linear
// search catches names it has no key for. Gives null when nothing matches, which checkGlobals and
// checkDependentAssignment rely on to test for optional functions.
SharedPtr<FunctionData> KernelData::findFunction(const TarnString& name) const {
    if (const auto found = functionsByIdentifier_.find(name); found != functionsByIdentifier_.end())
        return found->second;
    const auto found = std::ranges::find_if(functions_, [&](const auto& pFunction) {
        return pFunction->name() == name || pFunction->identifier() == name;
    });
    return found != functions_.end() ? *found : nullptr;
}

// Counts images alone, in the order of globals(). For image a, float k, image b, the index of b is
// 1. A name that is unknown or belongs to a non-image global fails.
unsigned KernelData::inputImageIndex(std::string_view name) const {
    unsigned index = 0;
    for (const ParameterDataPtr& pGlobal : globals()) {
        if (!pGlobal->type().isImage()) continue;
        if (pGlobal->name() == name) return index;
        ++index;
    }
    TARN_FAIL("false");
}

void KernelData::addInternalMutablePerPixelVariable(const ParameterDataPtr& pVariable) {
    internalMutablePerPixelVariables_.add(pVariable);
}

// Neither construct route runs this step; it is a separate call to make once the functions exist.
// It goes through them in the callee-first order left by buildFunctionData.
void KernelData::coalesceFunctionParametersFromCallGraph() {
    for (const SharedPtr<FunctionData>& pFunction : functions_) pFunction->coalesceParametersFromCallGraph();
}

// Prints the record lists and then each function; collected errors and warnings are not part of
// the text.
std::ostream& operator<<(std::ostream& out, const KernelData& kernelData) {
    out << "Kernel \"" << kernelData.name() << "\"\n";
    printSection(out, "Dependents", kernelData.dependents());
    printSection(out, "Parameters", kernelData.globals());
    printSection(out, "MutableInternalVariables", kernelData.internalMutablePerPixelVariables());
    printSection(out, "Output Images/Pixels", kernelData.outputs());
    for (const SharedPtr<FunctionData>& pFunction : kernelData.functions()) out << *pFunction << '\n';
    return out;
}

}  // namespace Tarn::DazedIdarodar
