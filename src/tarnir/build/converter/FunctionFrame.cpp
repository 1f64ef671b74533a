/*
 * Builds the shell of one IR function around statements that are converted elsewhere. The
 * constructor makes the signature, the entry and exit blocks and the parameter records. Lookups
 * during conversion then add locals and globals on first use, putting their loads into the entry
 * block even when the use is deep in the statements. finish() comes last: it writes the stores and
 * the return into the exit block and joins the three parts into a body. Argument, local and global
 * names share one name space, since values are later bound by name.
 */
#include "tarnir/build/converter/FunctionFrame.h"

#include <algorithm>

#include "backend_utils/FunctionData.h"
#include "backend_utils/InternalConstants.h"
#include "parser/tree/Nodes.h"
#include "tarnir/build/InstructionBuilder.h"
#include "tarnir/build/TypeUtils.h"
#include "tarnir/build/converter/ModuleGlobals.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

using namespace InternalConstants;

// The analysis adds and renames parameters in entry points only. In any other function, such names are the user's.
bool isGenerated(const ParameterData& parameter, const FunctionData& function,
                 std::initializer_list<std::string_view> names) {
    return SyntaxTreeWalker::isExternalFunction(function.name()) &&
           std::ranges::find(names, parameter.name()) != names.end();
}

/// The IR has no argument for these.
bool isHidden(const ParameterData& parameter, const FunctionData& function) {
    // In a function that is not an entry point this is false for every parameter, so a user's
    // parameter of the same name stays in the signature.
    return isGenerated(parameter, function,
                       {returnParameterName_, neededChangedGeneratedInputDODParameterName_, pixelSizesParameterName_,
                        inputImagesParameterName_});
}

/// The runtime supplies the arguments of the region functions by name.
bool hasFixedName(const ParameterData& parameter, const FunctionData& function) {
    return isGenerated(parameter, function, {neededChangedRegionParameterName_, neededChangedInputIndexParameterName_});
}

/// An entry point's hidden out parameter becomes an ordinary result again.
TypePtr returnTypeOf(const FunctionData& function) {
    // The search goes by name alone and can hit a user's own parameter, hence the second test with
    // isHidden(). Without a hidden result parameter the declared return type holds.
    const ParameterDataPtr pResult = findByName(function.parameters(), returnParameterName_);
    return TypeUtils::getType(pResult && isHidden(*pResult, function) ? pResult->type() : function.returnType());
}

TypePtr argumentTypeOf(const ParameterData& parameter, const FunctionData& function) {
    if (isGenerated(parameter, function, {neededChangedInputIndexParameterName_})) return getImageRefType();
    return TypeUtils::getParameterType(parameter);
}

}  // namespace

FunctionFrame::FunctionFrame(const TarnString& name, const FunctionData& data, const ModuleGlobals& globals)
    : moduleGlobals_(globals) {
    // Borrowed pointers into the function data, used only while the constructor runs.
    TarnVector<const ParameterData*> parameters;
    for (const ParameterDataPtr& pParameter : data.parameters()) {
        if (!isHidden(*pParameter, data)) parameters.push_back(pParameter.get());
    }
    createFunction(name, data, parameters);
    // The blocks need the function as their owner, and every allocation below needs the entry
    // block, so this order is fixed.
    pEntryBasicBlock_ = BasicBlock::create(makeBlockName(VKIRConstants::blockRootEntry_), pFunction_);
    pExitBasicBlock_ = BasicBlock::create(makeBlockName(VKIRConstants::blockRootExit_), pFunction_);

    // The parameters have claimed their names by now. If one of them already bears this name, it
    // keeps it and the return variable gets a generated one.
    if (!pFunction_->returnType()->isVoid())
        returnVariable_ =
            allocate(VKIRConstants::returnValue_, VariableValue::kNoParseTreeId, pFunction_->returnType());
    // The signature was made from this same filtered list, so index i means the same parameter in
    // both. Counting over the unfiltered parameters would shift every argument after a hidden one.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const ParameterData& parameter = *parameters[i];
        addParameter(hasFixedName(parameter, data) ? parameter.aliasedName() : parameter.name(), parameter.id(),
                     pFunction_->arguments()[i]);
    }
}

void FunctionFrame::createFunction(const TarnString& name, const FunctionData& data,
                                   const TarnVector<const ParameterData*>& parameters) {
    TypeVector types;
    TarnVector<TarnString> names;
    for (const ParameterData* pParameter : parameters) {
        types.push_back(argumentTypeOf(*pParameter, data));
        names.push_back(claimName(pParameter->name()));
        // A fixed name must survive unchanged, because the argument is supplied under it. Where
        // claimName() had to replace it, the conversion ends with an exception instead.
        if (hasFixedName(*pParameter, data) && names.back() != pParameter->name())
            refuseReservedName(pParameter->name());
    }
    pFunction_ = Function::create(name, returnTypeOf(data), types, names, moduleGlobals_.module(), /*bPutFirst=*/false);
}

void FunctionFrame::addParameter(const TarnString& sourceName, int id, const ArgumentPtr& pArgument) {
    // A pointer argument is one that the function can write through. It is loaded on entry and
    // stored back on exit, while any other argument is used directly as a value.
    const auto mutability = pArgument->type()->isPointer() ? VariableValue::ReadWrite : VariableValue::Read;
    const Variable variable{
        VariableValue::createArgumentOrLocal(pArgument->id().name(), id, pArgument->type(), mutability, pFunction_),
        pArgument};
    // The key is the name that symbols in the source use, which may differ from the argument's
    // own. A parameter named like a global gets a generated argument name but is still found under
    // its source name.
    parameters_.emplace(sourceName, variable);
    if (variable.hasStorage()) {
        load(variable);
        results_.push_back(variable);
    }
}

TarnString FunctionFrame::makeBlockName(const TarnString& root) {
    return nameScope_.generateIdentifier(root, /*versioned=*/false, /*unique=*/true).name();
}

// Variables are told apart by name alone from here on, so a name must be neither another variable's nor one that
// could be derived from another variable's.
TarnString FunctionFrame::claimName(const TarnString& sourceName) {
    // The insertion stands last, so a name is recorded as claimed only after it has passed the
    // other tests. With two locals called x, the first gets x; the insertion fails for the second,
    // which gets a generated name with the shadow prefix.
    const bool bFree = !sourceName.empty() && !sourceName.starts_with(VKIRConstants::loadedPrefix_) &&
                       !sourceName.starts_with(VKIRConstants::prefixShadowId_) && !moduleGlobals_.find(sourceName) &&
                       !moduleGlobals_.find(VKIRConstants::loadedPrefix_ + sourceName) &&
                       claimedNames_.insert(sourceName).second;
    if (bFree) return sourceName;
    return nameScope_
        .generateIdentifier(VKIRConstants::prefixShadowId_ + sourceName, /*versioned=*/false, /*unique=*/true)
        .name();
}

// Ids cannot decide between a local and a global: those of an imported library overlap the kernel's.
const Variable& FunctionFrame::lookupSymbol(const TIntermSymbol& symbol) {
    if (symbol.getQualifier() == EvqTemporary) {
        // Locals are keyed by id, so equal names in different scopes stay separate. A first use
        // creates an empty entry here, and its null record is the sign that storage must still be
        // allocated.
        Variable& local = locals_[symbol.getId()];
        if (!local.pRecord) local = allocate(symbol.getName(), symbol.getId(), TypeUtils::getType(symbol.getType()));
        return local;
    }
    const auto parameter = parameters_.find(symbol.getName());
    // Both name and id must match. A symbol that shares only the name with a parameter falls
    // through to the global of that name.
    if (parameter != parameters_.end() && parameter->second.pRecord->parseTreeId() == symbol.getId())
        return parameter->second;

    const VariableValuePtr pGlobal = moduleGlobals_.find(symbol.getName());
    TARN_CHECK(pGlobal, "pLocalVarType");
    return lookupGlobal(pGlobal);
}

const Variable& FunctionFrame::lookupGlobal(const VariableValuePtr& pGlobal) {
    // Record and home are the same object for a global, which is how isReadOnlyGlobal() recognizes
    // one. The insertion succeeds only once for each global, so it is loaded once and entered in
    // the results once.
    const auto [entry, bFirstUse] = globals_.try_emplace(pGlobal.get(), pGlobal, pGlobal);
    const Variable& variable = entry->second;
    if (bFirstUse && variable.hasStorage()) {
        load(variable);
        results_.push_back(variable);
    }
    return variable;
}

Variable FunctionFrame::allocateCopy(const Variable& variable) {
    // The original's name is already taken, so the copy gets a generated one. It is not entered in
    // the locals or the results: no symbol leads to it, and the exit block does not store it.
    return allocate(variable.pRecord->id().name(), VariableValue::kNoParseTreeId,
                    variable.pRecord->loadedTypeOfMutableVariable());
}

Variable FunctionFrame::allocate(const TarnString& sourceName, int id, const TypePtr& pType) {
    const TarnString name = claimName(sourceName);
    const InstructionPtr pAllocation = InstructionBuilder::createAlloc(pType, name, pEntryBasicBlock_);
    Variable variable{
        VariableValue::createArgumentOrLocal(name, id, pAllocation->type(), VariableValue::ReadWrite, pFunction_),
        pAllocation};
    // Loading right after the allocation gives the name a definition in the entry block, ahead of
    // any statement that reads it.
    load(variable);
    return variable;
}

void FunctionFrame::load(const Variable& variable) const {
    InstructionBuilder::createLoad(variable.pHome, variable.valueName(), pEntryBasicBlock_);
}

ValuePtr FunctionFrame::getInteriorValue(const Variable& variable) const {
    // A read-only global has no loaded value to look for, so the global itself is the operand.
    // Sampling relies on this to recognize an image that is known at compile time.
    if (variable.isReadOnlyGlobal()) return variable.pHome;
    const TypePtr& pType =
        variable.hasStorage() ? variable.pRecord->loadedTypeOfMutableVariable() : variable.pRecord->type();
    return UnresolvedValue::create(variable.valueName(), pType, pFunction_);
}

void FunctionFrame::finish(const BlockPtr& pStatements) {
    // The stores must precede the return in the exit block. A global looked up for the first time
    // after this loop would be loaded but never stored.
    for (const Variable& result : results_)
        InstructionBuilder::createStore(getInteriorValue(result), result.pHome, pExitBasicBlock_);

    // The return has one operand if the function has a result and none if it is void.
    ValueVector returned;
    if (returnVariable_.pRecord) returned.push_back(getInteriorValue(returnVariable_));
    InstructionBuilder::createNAry(Instruction::Return, getVoidType(), std::move(returned),
                                   TarnString(VKIRConstants::anonVoidThrowawayId_), pExitBasicBlock_);

    const MultiBlockPtr pBody = MultiBlock::create(pFunction_);
    pBody->addSubordinateBlock(pEntryBasicBlock_);
    if (pStatements) pBody->addSubordinateBlock(pStatements);
    pBody->addSubordinateBlock(pExitBasicBlock_);
    // Parent pointers are set once the body holds all of its blocks.
    pBody->propagateParentBlockPointers(nullptr);
    pFunction_->setBody(pBody);
}

TarnVector<VariableValuePtr> FunctionFrame::spilledGlobals() const {
    TarnVector<VariableValuePtr> spilled;
    for (const Variable& result : results_) {
        // The results also contain out parameters, which have a different mutability and are left
        // out here.
        if (result.pRecord->mutability() == VariableValue::ReadWriteGlobal) spilled.push_back(result.pRecord);
    }
    // The results are in order of first use. Sorting makes the list independent of the order in
    // which the statements mention the globals.
    std::ranges::sort(spilled, {}, &Value::id);
    return spilled;
}

}  // namespace Tarn::DazedIdarodar::ir
