// The walk that fills a FunctionData: parameters, variables, statements and calls.

#include <algorithm>

#include "backend_utils/BackEndTypeUtils.h"
#include "backend_utils/FunctionData.h"
#include "backend_utils/IntermediateUtils.h"
#include "backend_utils/InternalConstants.h"
#include "backend_utils/KernelData.h"
#include "backend_utils/ScopedValue.h"
#include "common/Constants.h"
#include "parser/tree/Nodes.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

using enum ParameterData::ParameterQualifier;
using enum ParameterData::ParameterClassification;

namespace {

constexpr int kIndentStep = 4;

ParameterDataPtr required(ParameterDataPtr pRecord) {
    // For names that the parser has resolved already: a missing record is an internal error here,
    // not a mistake in the kernel's source.
    TARN_CHECK(pRecord, "false");
    return pRecord;
}

bool isReadOnlyGlobal(const TIntermTyped& expression) {
    // Only a bare name counts. `bindCallArguments` uses this to refuse such a global as an out
    // argument.
    const TQualifier qualifier = expression.getQualifier();
    return expression.as<TIntermSymbol>() && (qualifier == EvqGlobalParameter || qualifier == EvqGlobalInput);
}

/// A library's `main` is the host's as the kernel's is, though its name carries the library's.
bool isMain(std::string_view name) {
    // "lib::main" has its last separator at 3, so the name is cut at 5 and leaves "main". A name
    // without a separator is compared whole.
    const std::size_t separator = name.rfind("::");
    return name.substr(separator == name.npos ? 0 : separator + 2) == Constants::mainFunctionName_;
}

/// The parser cannot tell: a prototype within a body has left its scope by the time the definition is read.
bool matchesPrototype(const FunctionData& callee, const TIntermAggregate& call) {
    // The qualifier is wrapped in a type because the conversion takes one; the void in it plays no
    // part. The comparison below also fails when the numbers of parameters differ.
    const auto sameDirection = [](TQualifier qualifier, const ParameterDataPtr& pParameter) {
        return getParameterDataQualifier(TType(EbtVoid, qualifier)) == pParameter->qualifier();
    };
    // A call that a rewrite made has no prototype.
    return !call.isUserDefined() || (getVornikType(call.getType()) == callee.returnType() &&
                                     std::ranges::equal(call.getQualifierList(), callee.parameters(), sameDirection));
}

}  // namespace

void FunctionData::analyzeFunctionDefinition(const SharedPtr<KernelData>& pKernelData,
                                             const TIntermAggregatePtr& pDefinition) {
    const TIntermSequence& paramsAndBody = pDefinition->getSequence();
    TARN_CHECK(!paramsAndBody.empty(), "paramsAndBody.size() >= 1");
    // The kernel and the name must be set before anything else runs: `kernelData`, the tests for
    // the kind of function and the error messages all read them.
    pKernelData_ = pKernelData;
    name_ = plainFunctionName(pDefinition->getName());
    identifier_ = signatureIdentifier(pDefinition->getName());
    // A region function makes the kernel not point-wise whatever its body does.
    if (isRegionFunction()) pKernelData->bNotPointWise_ = true;

    returnType_ = getVornikType(pDefinition->getType());
    // An external function that returns a float4 becomes a void one whose first parameter is a
    // float4 out parameter. This must come before `walkParameters` for the hidden result to stand
    // first, and the hidden parameter must take the type before it is replaced by void.
    if (!hasDirectReturnValue(pDefinition->getType())) {
        addHiddenParameter(InternalConstants::returnParameterName_, returnType_, ParameterData::kNoId, QUALIFIER_OUT);
        returnType_ = Type::VOID;
    }

    printType(returnType_);
    printString(" ");
    printString(name_);
    walkParameters(castNodeToAggregate(paramsAndBody[0]));
    walkIndented(paramsAndBody.size() > 1 ? paramsAndBody[1] : nullptr);

    // Done after the walk, when `own_` and `functionsCalled_` are complete. One level of merging
    // is enough: if a calls b and b calls c, then b's set holds c's uses by now. The unchecked
    // lock relies on the callees being alive.
    reachable_ = own_;
    for (const WeakPtr<FunctionData>& pCallee : functionsCalled_) reachable_.add(pCallee.lock()->reachable_);
}

bool FunctionData::hasDirectReturnValue(const TType& type) const {
    TARN_CHECK(!type.isArray(), "!type.isArray()");
    // A helper returns any type directly. An external function does so for a scalar, but not for a
    // vector, a matrix or a region.
    return !isExternalFunction(name_) || !(type.isVector() || type.isMatrix() || type.isRegion());
}

void FunctionData::walkParameters(const TIntermAggregatePtr& pParameters) {
    constexpr const char* kFixedNames[] = {InternalConstants::neededChangedRegionParameterName_,
                                           InternalConstants::neededChangedInputIndexParameterName_};
    TARN_CHECK(pParameters, "pParameter");
    const TIntermSequence& declared = pParameters->getSequence();
    const bool bFixedNames = isNeededOrChanged();
    // The fixed names go by position, the region first and the input index second, so there may be
    // fewer than two parameters but not more.
    TARN_CHECK(!bFixedNames || declared.size() <= std::size(kFixedNames), "false");

    printString("(");
    for (std::size_t i = 0; i < declared.size(); ++i) {
        const auto* pParameter = declared[i]->as<TIntermSymbol>();
        TARN_CHECK(pParameter, "pParameter");
        const TarnString& name = pParameter->getName();
        const TType& type = pParameter->getType();
        // With a fixed name, the declared one is kept as the alias, since the symbols in the body
        // still carry it and `findParameter` must match them.
        parameters_.push_back(makeShared<ParameterData>(bFixedNames ? kFixedNames[i] : name, bFixedNames ? name : "",
                                                        getVornikType(type), pParameter->getId(),
                                                        getParameterDataQualifier(type), CLASSIFICATION_NORMAL));
        if (i != 0) printString(", ");
        printParameterData(parameters_.back());
    }
    printString(")\n");
}

void FunctionData::addHiddenParameter(const char* name, const Type& type, int id,
                                      ParameterData::ParameterQualifier qualifier) {
    // Parameters are told apart by name alone, so the walk can ask for the same hidden one at
    // every use and get it once.
    if (findByName(parameters_, name)) return;
    parameters_.push_back(makeShared<ParameterData>(name, "", type, id, qualifier, CLASSIFICATION_NORMAL));
}

void FunctionData::walkVariableExpression(const TIntermSymbolPtr& pSymbol) {
    printString(pSymbol->getName());
    switch (pSymbol->getQualifier()) {
        case EvqConst: break;
        case EvqTemporary:
            // The lookup inserts a null entry for a new id, and the reference lets it be filled on
            // the spot. Later uses keep the first record.
            if (ParameterDataPtr& pLocal = localVariables_[pSymbol->getId()]; !pLocal) {
                pLocal = makeShared<ParameterData>(pSymbol->getName(), "", getVornikType(pSymbol), pSymbol->getId(),
                                                   QUALIFIER_IN, CLASSIFICATION_LOCAL);
            }
            break;
        case EvqIn:
        case EvqOut:
        case EvqInOut:
        case EvqConstParameter:
            // Reading a parameter needs no record. Writing to one does, as coalescing then turns
            // an in parameter into QUALIFIER_INREASSIGNED.
            if (bAssignmentTarget_) addUnique(reassignedParameters_, required(findParameter(pSymbol->getName())));
            break;
        case EvqGlobalDependent: useDependent(*pSymbol); break;
        default: useKernelVariable(*pSymbol);
    }
}

// Whether a dependent is initialised goes by the order of the walk, not by any order of execution.
void FunctionData::useDependent(const TIntermSymbol& symbol) {
    const SharedPtr<KernelData> pKernelData = kernelData();
    const ParameterDataPtr pDependent = required(pKernelData->findDependent(symbol.getName()));
    if (bAssignmentTarget_) {
        // The list of initialised dependents belongs to the kernel, so an assignment here also
        // counts for the functions that are analysed later.
        pKernelData->initializedDependents_.addUnique(pDependent);
        own_.dependentsAssigned.add(pDependent);
        return;
    }
    // This is a warning, and the dependent is still recorded as used, so that it is passed in like
    // any other.
    if (!pKernelData->findInitializedDependent(symbol.getName())) {
        report(Warning, symbol, "Dependent: " + symbol.getName() + " is not initialized before use");
    }
    own_.dependentsUsed.add(pDependent);
}

void FunctionData::useKernelVariable(const TIntermSymbol& symbol) {
    const SharedPtr<KernelData> pKernelData = kernelData();
    const TarnString& name = symbol.getName();
    // The first list that knows the name decides: globals, then outputs, then mutable variables.
    // Reads and writes are told apart for the mutables alone.
    if (const ParameterDataPtr pGlobal = pKernelData->findGlobal(name)) {
        own_.globalVariables.add(pGlobal);
    } else if (const ParameterDataPtr pOutput = pKernelData->findOutput(name)) {
        // Per-frame code runs once, where there is no output pixel to read or write.
        if (isPerFrameFunction()) return report(Error, symbol, "Cannot use output " + name + " in function: " + name_);
        own_.outputPixels.add(pOutput);
    } else if (const ParameterDataPtr pMutable = pKernelData->findMutablePerPixelVariable(name)) {
        (bAssignmentTarget_ ? own_.mutablesAssigned : own_.mutablesUsed).add(pMutable);
    } else {
        report(Error, symbol, "global variable '" + name + "' must be a constant");
    }
}

void FunctionData::walkAs(bool bTarget, const TIntermTypedPtr& pExpression) {
    // The flag holds for this walk and then returns to what it was. In "a[i] = x" the index is
    // walked as a read, after which a is still seen as the target.
    const ScopedValue target(bAssignmentTarget_, bTarget);
    walkExpression(pExpression);
}

// The target of "x += y" counts as written only.
void FunctionData::walkAssignment(TIntermBinary& assignment) {
    // The target is walked first, so in "d = e" the dependent d counts as initialised before e is
    // looked at.
    walkAs(true, assignment.getLeft());
    printOperator(assignment.getOp());
    walkAs(false, assignment.getRight());
}

void FunctionData::walkSimpleAssignment(const TIntermBinaryPtr& pAssignment) {
    walkAssignment(*pAssignment);
}

void FunctionData::walkOpAssignmentExpression(const TIntermBinaryPtr& pAssignment) {
    walkAssignment(*pAssignment);
}

void FunctionData::walkIncrementDecrement(const TIntermUnaryPtr& pUnary) {
    printOperator(pUnary->getOp());
    walkAs(true, pUnary->getOperand());
}

void FunctionData::walkIndexedValue(const TIntermBinaryPtr& pIndex) {
    printString("[");
    // The index is read even when the element is written. It is walked before the flag below is
    // lowered, so that `walkConstantExpression` can still tell that a constant in it is an index.
    walkAs(false, pIndex->getRight());
    printString("]");
    // The base is not part of the index, so a negative constant inside it must not be reported as
    // out of bounds.
    const ScopedValue inDirectIndex(bInDirectIndex_, false);
    walkExpression(pIndex->getLeft());
}

void FunctionData::walkConstantExpression(const TIntermConstantUnionPtr& pConstant) {
    SyntaxTreeWalker::walkConstantExpression(pConstant);
    // Only a single value can be an index. With "a[-1]" the value is below zero and is reported;
    // the upper bound is not tested here.
    if (!bInDirectIndex_ || pConstant->getType().getObjectSize() != 1) return;
    const constUnion& index = pConstant->value();
    if (index.getType() == EbtInt && index.getInt() < 0) report(Error, *pConstant, "out of bound index");
}

void FunctionData::walkVectorSwizzle(const TIntermBinaryPtr& pSwizzle) {
    // The flag for assignment targets stays as it is, so "v.x = 1.0" counts as a write to the
    // whole of v. The component selector holds no variables to record.
    walkExpression(pSwizzle->getLeft());
}

void FunctionData::walkCallToIntrinsic(TOperator op, const Type&, TarnVector<TIntermTypedPtr>& operands) {
    printOperator(op);
    printString("(");
    for (const TIntermTypedPtr& pOperand : operands) {
        // Operands are compared by address, so the first one is known by its place and not by its
        // value.
        if (&pOperand != operands.data()) printString(", ");
        walkExpression(pOperand);
    }
    printString(")");
}

void FunctionData::walkConvertSamplerToImageRef(const TIntermUnaryPtr& pConversion) {
    walkExpression(pConversion->getOperand());
}

void FunctionData::walkIndented(const TIntermNodePtr& pStatement) {
    printLine("{");
    alterIndent(kIndentStep);
    walkStatement(pStatement);
    alterIndent(-kIndentStep);
    printLine("}");
}

void FunctionData::walkClause(std::string_view keyword, const TIntermTypedPtr& pExpression) {
    printLineBegin();
    printString(keyword);
    printString(" (");
    // A return without a value has no expression, and empty parentheses are printed for it.
    if (pExpression) walkExpression(pExpression);
    printString(")\n");
}

void FunctionData::walkReturnStatement(const TIntermBranchPtr& pReturn) {
    // Lets `walkSampleCoordinate` know that a sample is part of the returned value, however deep
    // in the expression it stands.
    const ScopedValue inReturnExpression(bInReturnExpression_, true);
    walkClause("return", pReturn->getExpression());
}

void FunctionData::walkIfOrSelection(const TIntermSelectionPtr& pSelection) {
    const TIntermTypedPtr& pCondition = pSelection->getCondition();
    // One node type serves both forms: with a type other than void it is a "?:" expression, which
    // must have both branches, and with void it is an if statement.
    if (pSelection->getBasicType() != EbtVoid) {
        const TIntermTypedPtr pTrueBlock = castNodeToTyped(pSelection->getTrueBlock());
        const TIntermTypedPtr pFalseBlock = castNodeToTyped(pSelection->getFalseBlock());
        TARN_CHECK(pCondition && pTrueBlock && pFalseBlock, "pCondition && pTrueBlock && pFalseBlock");
        printString("(");
        walkExpression(pCondition);
        printString(" ? ");
        walkExpression(pTrueBlock);
        printString(" : ");
        walkExpression(pFalseBlock);
        printString(")");
        return;
    }

    // Without a condition neither block is walked, so nothing in them is recorded.
    if (!pCondition) return report(Error, *pSelection, "missing condition expression");
    walkClause("if", pCondition);
    // An empty block is worth a warning only, and the walk goes on to the else block.
    if (!pSelection->getTrueBlock()) report(Warning, *pSelection, "Empty statement block");
    walkIndented(pSelection->getTrueBlock());
    if (!pSelection->getFalseBlock()) return;
    printLine("else");
    walkIndented(pSelection->getFalseBlock());
}

void FunctionData::walkLoop(const TIntermLoopPtr& pLoop) {
    if (pLoop->testFirst()) {
        walkClause("while", pLoop->getCondition());
        // The step of a for loop is walked ahead of the body, though it runs after it. What it
        // assigns therefore counts as initialised when the body is walked.
        if (pLoop->getTerminalExpression()) walkClause("then", pLoop->getTerminalExpression());
        walkIndented(pLoop->getBody());
    } else {
        TARN_CHECK(!pLoop->getTerminalExpression(), "!pTerminal");
        printLine("do");
        walkIndented(pLoop->getBody());
        // Walked after the body, so a dependent that the body assigns is known as initialised when
        // the condition reads it.
        walkClause("while", pLoop->getCondition());
    }
}

void FunctionData::walkFunctionCall(const TIntermAggregatePtr& pCall) {
    const SharedPtr<FunctionData> pCallee = resolveCallee(pCall);
    // A refused call has been reported, or its clash has been, and its arguments are not walked.
    if (!pCallee) return;
    addFunctionCalled(pCallee);

    if (isPerFrameFunction()) {
        // The callee's list already holds the inputs that its own callees sample, so this finds
        // sampling at any depth. The two tests below reach as deep, through a flag that is handed
        // up and through `reachable_`.
        if (!pCallee->sampledImages_.empty()) {
            return report(Error, *pCall, "Cannot indirectly sample image from function: " + name_);
        }
        if (pCallee->bCallsOutCoord_) {
            return report(Error, *pCall, "Cannot indirectly call outCoord() from function: " + name_);
        }
        if (const ParameterDataList& outputs = pCallee->reachable_.outputPixels.records(); !outputs.empty()) {
            return report(Error, *pCall,
                          "Cannot indirectly use output " + outputs.front()->name() + " in function: " + name_);
        }
    }

    for (const ParameterDataPtr& pImage : pCallee->sampledImages_) {
        // Only kernel inputs mean the same image in both functions. An image parameter of the
        // callee is matched to its argument in `bindCallArguments` instead.
        if (pImage->classification() == CLASSIFICATION_GLOBAL) addUnique(sampledImages_, pImage);
    }
    bindCallArguments(*pCallee, *pCall);
}

SharedPtr<FunctionData> FunctionData::resolveCallee(const TIntermAggregatePtr& pCall) {
    const SharedPtr<KernelData> pKernelData = kernelData();
    const std::string_view name = plainFunctionName(pCall->getName());
    const auto refuse = [&](const char* reason) {
        // Reporting and giving back null in one step lets every test below leave in a single
        // statement.
        report(Error, *pCall, "'" + TarnString(name) + "' : " + reason);
        return nullptr;
    };

    // Tested first, so a call to an entry point gets this reason even if that function has no
    // body.
    if (isEntryPoint(name) || isMain(name)) return refuse("only the host may call this function");
    if (!pKernelData->definedFunctions_.contains(pCall->getName())) return refuse("called function has no body");
    // Callees come first, so one that is yet to be analysed is also among this function's callers.
    const auto found = pKernelData->functionsByIdentifier_.find(getFunctionIdentifier(pCall));
    // Say a is defined first, a calls b and b calls a. Then b is analysed before a, finds no
    // record of a, and the recursion is reported in b.
    if (found == pKernelData->functionsByIdentifier_.end()) return refuse("recursive call not allowed");
    // A clash of identifiers is reported at the definition.
    if (found->second->name_ != name) return nullptr;
    // A mismatch must stop here, because `bindCallArguments` takes its directions from the
    // callee's parameters and not from the prototype.
    if (!matchesPrototype(*found->second, *pCall)) return refuse("function does not match its prototype");
    return found->second;
}

void FunctionData::addFunctionCalled(const SharedPtr<FunctionData>& pCallee) {
    // Handed up one call at a time: if c asks for the coordinate, b gets the flag by calling c,
    // and a by calling b.
    bCallsOutCoord_ = bCallsOutCoord_ || pCallee->bCallsOutCoord_;
    // Weak pointers have no equality of their own, so the owners are compared, which needs no
    // lock. A callee that is called from several places is listed once.
    const auto isCallee = [&](const WeakPtr<FunctionData>& pKnown) { return pKnown.owner_equals(pCallee); };
    if (std::ranges::none_of(functionsCalled_, isCallee)) functionsCalled_.push_back(pCallee);
}

void FunctionData::bindCallArguments(const FunctionData& callee, TIntermAggregate& call) {
    const TIntermSequence& arguments = call.getSequence();
    // Arguments and parameters are paired by position, so the counts must agree before the loop
    // indexes both.
    TARN_CHECK(arguments.size() == callee.parameters_.size(), "(p == pLast) && (i == arguments.size())");

    printString(callee.name_);
    printString("(");
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const ParameterData& parameter = *callee.parameters_[i];
        const TIntermTypedPtr pArgument = castNodeToTyped(arguments[i]);
        // Out and in/out parameters both count as written, so their arguments are walked as
        // assignment targets.
        const bool bWritten = parameter.qualifier() != QUALIFIER_IN;
        // The callee has been analysed in full, so its parameter's filter is settled. If it
        // samples the parameter linearly and away from outCoord(), then passing src makes src a
        // linear image that is sampled away from outCoord() too.
        if (parameter.samplerType() != ParameterData::SAMPLER_NONE) {
            recordSampledImage(*pArgument, parameter.samplerType(), parameter.sampledAwayFromOutCoord());
        }
        if (i != 0) printString(", ");
        // The refused argument is not walked, so it is not recorded as used here, but the
        // remaining arguments are still handled.
        if (bWritten && isReadOnlyGlobal(*pArgument)) {
            report(Error, *pArgument, "cannot pass global into a in/out or out param for a function call");
        } else {
            walkAs(bWritten, pArgument);
        }
    }
    printString(")");
}

}  // namespace Tarn::DazedIdarodar
