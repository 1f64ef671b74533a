/*
 * Builds the tree node of a call in steps that follow the grammar. beginCall() or
 * beginLibraryCall() starts a signature with the name, addArgument() extends the signature and the
 * argument list together, and finishCall() chooses the kind of node by the signature's operator. A
 * named function is looked up by its mangled name, so the argument types must be complete by then.
 * Most errors leave a constant in place of the call, so that the parse can continue.
 */
#include "parser/grammar/actions/Calls.h"

#include <algorithm>

#include "parser/Message.h"
#include "parser/grammar/actions/Constructors.h"
#include "parser/grammar/actions/Declarations.h"
#include "parser/grammar/actions/Expressions.h"

namespace Tarn::DazedIdarodar {
namespace {

// The void return type is a placeholder; callFunction() gives the node the return type of the
// function it finds.
Call callOf(TarnString name) {
    return {TFunction::create(std::move(name), TType(EbtVoid)), nullptr};
}

// The length is known while parsing, so the call becomes a constant: for an array of 4 it is 4.
// Size 0 means that none has been declared; it is reported, and the constant 0 still serves as a
// node.
TIntermTypedPtr arrayLength(ParseContext& context, const Call& call, TSourceLoc loc) {
    const int size = call.pArguments->getType().getArraySize();
    if (size == 0) {
        context.reportParseError(loc, "", call.pSignature->getName(),
                                 "array must be declared with a size before using this method");
    }
    return context.treeBuilder.addConstant(constUnion(size), loc);
}

/// In signatures void has the same code as imageRef, so a look-up cannot tell them apart.
bool passesVoid(const TFunction& signature) {
    return std::ranges::any_of(signature.parameters(),
                               [](const TParameter& argument) { return argument.type.getBasicType() == EbtVoid; });
}

/// The function that is called, or null after a report. A library finds its own functions under their plain names.
TFunctionPtr resolveFunctionCall(ParseContext& context, const TFunction& signature, bool& bBuiltIn, TSourceLoc loc) {
    TSymbolPtr pFound = context.symbolTable.find(signature.getMangledName(), &bBuiltIn);
    // Inside a library its own functions are stored as "L::name", so the plain name can miss them.
    // Elsewhere this repeats the same search.
    if (!pFound) pFound = context.symbolTable.find(context.qualifyLibraryName(signature.getMangledName()), &bBuiltIn);

    if (!pFound || (!bBuiltIn && passesVoid(signature))) {
        context.reportParseError(loc, "no matching overloaded function found", signature.getName());
        return nullptr;
    }
    // Mangled names are compared, so a function may call another overload of its own name but not
    // itself.
    if (context.insideFunction && pFound->getMangledName() == context.currentFunctionName) {
        context.reportParseError(loc, "recursive call not allowed", signature.getName());
        return nullptr;
    }
    return castSymbolToFunction(pFound);
}

TIntermTypedPtr callBuiltIn(ParseContext& context, const TFunction& callee, const TIntermTypedPtr& pArguments,
                            TSourceLoc loc) {
    // One parameter makes a unary node; none, or two and more, make an aggregate.
    if (callee.parameters().size() != 1)
        return context.treeBuilder.setAggregateOperator(pArguments, callee.getOp(), loc);

    TIntermTypedPtr pResult = context.treeBuilder.addUnaryMath(callee.getOp(), pArguments, loc);
    if (!pResult) {
        context.reportParseError(pArguments->sourceLoc(), " wrong operand type", "Internal Error",
                                 message("built in unary operator function.  Type: ", pArguments->getCompleteString()));
    }
    return pResult;
}

TIntermTypedPtr callUserFunction(ParseContext& context, const TFunction& callee, const TIntermTypedPtr& pArguments,
                                 TSourceLoc loc) {
    // The operator only says that this is a user's function; the mangled name set below identifies
    // which one.
    const TIntermAggregatePtr pCall = context.treeBuilder.setAggregateOperator(pArguments, EOpFunctionCall, loc);
    pCall->setUserDefined();
    pCall->setName(callee.getMangledName());

    // Walks arguments and parameters in step. The look-up by signature has already made sure that
    // their numbers agree.
    auto argument = pCall->getSequence().begin();
    for (const TParameter& parameter : callee.parameters()) {
        const TQualifier qualifier = parameter.type.getQualifier();
        const TIntermTyped& value = *(*argument++)->as<TIntermTyped>();
        pCall->getQualifierList().push_back(qualifier);
        // checkLValue() runs for out and inout parameters alone, so a constant such as 1.0 may
        // still be passed to an in parameter.
        if ((qualifier == EvqOut || qualifier == EvqInOut) && checkLValue(context, "assign", value, loc)) {
            context.reportParseError(pArguments->sourceLoc(),
                                     "Constant value cannot be passed for 'out' or 'inout' parameters.", "Error");
        }
    }
    return pCall;
}

TIntermTypedPtr callFunction(ParseContext& context, const Call& call, TSourceLoc loc) {
    bool bBuiltIn = false;
    const TFunctionPtr pCallee = resolveFunctionCall(context, *call.pSignature, bBuiltIn, loc);
    // The failure has been reported, so a float zero takes the call's place and the rest of the
    // source can still be checked.
    if (!pCallee) return context.treeBuilder.addConstant(constUnion(0.0f), loc);

    const TIntermTypedPtr pResult = bBuiltIn ? callBuiltIn(context, *pCallee, call.pArguments, loc)
                                             : callUserFunction(context, *pCallee, call.pArguments, loc);
    // A built-in with a wrong operand gives null, which is passed on to stop the parse.
    if (pResult) pResult->setType(pCallee->getReturnType());
    return pResult;
}

}  // namespace

Call beginCall(ParseContext& context, const TarnString& name, TSourceLoc loc) {
    checkReservedName(context, name, loc);
    return callOf(name);
}

Call beginLibraryCall(ParseContext& context, const TarnString& library, const TarnString& name, TSourceLoc loc) {
    checkReservedName(context, library, loc);
    // The joined name "L::f" is the form under which a library exports its symbols, so the look-up
    // needs no special case.
    return callOf(qualifiedName(library, name));
}

void addArgument(ParseContext& context, Call& call, const TIntermTypedPtr& pArgument, TSourceLoc loc) {
    // The look-up depends on this: the argument's type becomes part of the signature.
    call.pSignature->addParameter({{}, pArgument->getType()});
    // A single argument stays as it is, and a list starts with the second: for f(a, b, c) this
    // holds a, then (a, b), then (a, b, c).
    call.pArguments = call.pArguments ? context.treeBuilder.growAggregate(call.pArguments, pArgument, loc) : pArgument;
}

void makeMethodCall(ParseContext& context, Call& call, const TIntermTypedPtr& pObject, TSourceLoc loc) {
    // Both refusals in this function leave the call as it was.
    if (!pObject->isArray() || call.pSignature->getName() != "length") {
        return context.reportParseError(loc, "methods are not supported");
    }
    if (context.checkExtension(loc, kArrayObjectsExtension)) return;
    // This operator is what leads finishCall() to arrayLength(), which reads the size from the
    // object stored as the argument.
    call.pSignature->relateToOperator(EOpArrayLength);
    call.pArguments = pObject;
}

TIntermTypedPtr finishCall(ParseContext& context, const Call& call, TSourceLoc loc) {
    switch (call.pSignature->getOp()) {
        case EOpNull: return callFunction(context, call, loc);
        case EOpArrayLength: return arrayLength(context, call, loc);
        // Operators other than these two belong to constructors, whose signature carries the
        // operator from the start.
        default: return finishConstructor(context, call, loc);
    }
}

}  // namespace Tarn::DazedIdarodar
