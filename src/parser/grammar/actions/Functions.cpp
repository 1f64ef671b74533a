/*
 * Checks and builds functions as the grammar reads them. A header makes a TFunction, its
 * parameters are appended to it, and the end of the prototype enters it in the symbol table under
 * its mangled name. A body looks that entry up again, opens a scope and leaves its state in the
 * ParseContext, which finishFunction reads before it closes the scope and builds the definition's
 * node. Errors are reported to the context and the work goes on, so the steps after a bad function
 * still have an object or a node to use.
 */
#include "parser/grammar/actions/Functions.h"

#include "common/Constants.h"
#include "parser/grammar/actions/Expressions.h"

namespace Tarn::DazedIdarodar {
namespace {

// One row of the table below. The kind goes into the TFunction, where the signature checks read
// it; the operator goes onto the definition's node in finishFunction.
struct SpecialFunction {
    std::string_view name;
    SpecialFunctionKind kind;
    TOperator op;
};

constexpr SpecialFunction kSpecialFunctions[] = {
    {Constants::evaluatePixelFunctionName_, SpecialFunctionKind::evaluatePixel, EOpKernelFunction},
    {Constants::neededFunctionName_, SpecialFunctionKind::needed, EOpNeededFunction},
    {Constants::changedFunctionName_, SpecialFunctionKind::changed, EOpChangedFunction},
    {Constants::generatedFunctionName_, SpecialFunctionKind::generated, EOpGeneratedFunction},
    {Constants::evaluateDependentsFunctionName_, SpecialFunctionKind::evaluateDependents,
     EOpEvaluateDependentsFunction},
};

/// A library's functions carry its name, so none of them is special.
SpecialFunction classifySpecialFunction(std::string_view name) {
    for (const SpecialFunction& special : kSpecialFunctions) {
        if (special.name == name) return special;
    }
    // The result views the caller's string, so it must not outlive that string. Both callers take
    // a single field from it at once.
    return {name, SpecialFunctionKind::none, EOpFunction};
}

// Reads the kind stored in the function, so that must be set first. An ordinary function and
// evaluateDependents reach the default and may return what they like here.
void checkFunctionReturnType(ParseContext& context, const TFunction& function, TSourceLoc loc) {
    const TType& type = function.getReturnType();
    const auto require = [&](TBasicType wanted, std::string_view reason) {
        if (type.getBasicType() != wanted) context.reportParseError(loc, reason, type.getBasicString());
    };
    switch (function.specialFunctionKind()) {
        case SpecialFunctionKind::evaluatePixel:
            return require(EbtVoid, "Incorrect return type, function requires void return");
        case SpecialFunctionKind::needed:
        case SpecialFunctionKind::changed:
        case SpecialFunctionKind::generated:
            return require(EbtRegion, "Incorrect return type, function requires region return");
        default: return;
    }
}

// A wrong count returns early, which keeps the reads of parameters 0 and 1 below in range. The two
// types are then checked independently, so one signature can give two reports.
void checkRegionFunctionSignature(ParseContext& context, const TFunction& function, TSourceLoc loc) {
    const TarnVector<TParameter>& parameters = function.parameters();
    if (parameters.size() == 3) {
        return context.reportParseError(loc, "must have 2 parameters (possibly using old-style ostrel)",
                                        function.getName());
    }
    if (parameters.size() != 2) return context.reportParseError(loc, "must have 2 parameters", function.getName());

    if (parameters[0].type != TType(EbtRegion))
        context.reportParseError(loc, "must be of type region", parameters[0].name);
    if (parameters[1].type != TType(EbtImageRef))
        context.reportParseError(loc, "must be of type imageRef", parameters[1].name);
}

// Needs the complete parameter list, so it runs at the end of the prototype, while the return type
// is checked as soon as the header is read.
void checkSpecialSignature(ParseContext& context, const TFunction& function, TSourceLoc loc) {
    const auto requireNone = [&](std::string_view reason) {
        if (!function.parameters().empty()) context.reportParseError(loc, reason);
    };
    switch (function.specialFunctionKind()) {
        case SpecialFunctionKind::evaluatePixel:
            return requireNone("evaluatePixel takes no parameters - this might be an old style ostrel program");
        case SpecialFunctionKind::evaluateDependents: return requireNone("evaluateDependents takes no parameters");
        case SpecialFunctionKind::generated: return requireNone("generated takes no parameters");
        case SpecialFunctionKind::needed:
        case SpecialFunctionKind::changed: return checkRegionFunctionSignature(context, function, loc);
        case SpecialFunctionKind::none: return;
    }
}

// The caller finds `earlier` by the mangled name of `function`. The loop relies on that match: it
// counts over the earlier list and reads the new one at the same positions.
void checkRedeclaration(ParseContext& context, const TFunction& earlier, const TFunction& function, TSourceLoc loc) {
    if (earlier.getReturnType() != function.getReturnType()) {
        context.reportParseError(loc, "overloaded functions must have the same return type",
                                 function.getReturnType().getBasicString());
    }
    for (size_t i = 0; i < earlier.parameters().size(); ++i) {
        const TQualifier qualifier = function.parameters()[i].type.getQualifier();
        // Each differing position gets its own report, which shows the new qualifier: `in`
        // declared again as `out` is reported as `out`.
        if (qualifier == earlier.parameters()[i].type.getQualifier()) continue;
        context.reportParseError(loc, "overloaded functions must have the same parameter qualifiers",
                                 getQualifierString(qualifier));
    }
}

void checkMain(ParseContext& context, const TFunction& function, TSourceLoc loc) {
    if (!function.parameters().empty()) {
        context.reportParseError(loc, "function cannot take any parameter(s)", function.getName());
    }
    if (const TType& type = function.getReturnType(); type.getBasicType() != EbtVoid) {
        context.reportParseError(loc, "", type.getBasicString(), "main function cannot return a value");
    }
}

// Gives a node for every parameter, even one that is nameless or redefined, so the parameter node
// keeps one child for each place in the list.
TIntermTypedPtr declareParameter(ParseContext& context, const TParameter& parameter, TSourceLoc loc) {
    const TVariablePtr pVariable = TVariable::create(parameter.name, parameter.type, loc);
    // A nameless parameter stays out of the table; otherwise two of them would be reported as a
    // redefinition of each other.
    if (!parameter.name.empty() && !context.symbolTable.insert(pVariable)) {
        context.reportParseError(loc, "redefinition", parameter.name);
    }
    return addSymbol(context, *pVariable, loc);
}

TFunctionPtr findDeclaration(ParseContext& context, const TFunction& function) {
    return castSymbolToFunction(context.symbolTable.find(function.getMangledName()));
}

}  // namespace

TFunctionPtr beginFunction(ParseContext& context, const TPublicType& returnType, const TarnString& name,
                           TSourceLoc loc) {
    // Either of these two qualifiers passes as none written.
    if (returnType.qualifier != EvqGlobal && returnType.qualifier != EvqTemporary) {
        context.reportParseError(loc, "no qualifiers allowed for function return",
                                 getQualifierString(returnType.qualifier));
    }
    const TFunctionPtr pFunction = TFunction::create(context.qualifyLibraryName(name), TType(returnType));
    // The name is read back from the function because it may have gained the library's name. The
    // kind has to be stored before the return type is checked, since that check switches on it.
    pFunction->setSpecialFunctionKind(classifySpecialFunction(pFunction->getName()).kind);
    checkFunctionReturnType(context, *pFunction, returnType.loc);
    return pFunction;
}

// A report does not stop the parameter from being returned. The qualifier it has here is the one
// from its type, until checkParameterQualifiers changes it.
TParameter makeParameter(ParseContext& context, const TPublicType& type, const Declarator& declarator) {
    checkNotVoid(context, declarator.name, type, declarator.loc);
    checkReservedName(context, declarator.name, declarator.loc);
    TParameter parameter{declarator.name, TType(type)};
    if (declarator.bArray) parameter.type.setArraySize(checkArraySize(context, declarator));
    return parameter;
}

// Changes the parameter in place when the combination is allowed. A plain `out` gives it the
// direction itself, `const in` gives EvqConstParameter, and `const out` is reported and leaves the
// qualifier as it was.
void checkParameterQualifiers(ParseContext& context, TParameter& parameter, TQualifier qualifier, TQualifier direction,
                              TSourceLoc loc) {
    if (qualifier == EvqTemporary) {
        parameter.type.changeQualifier(direction);
    } else if (qualifier != EvqConst) {
        context.reportParseError(loc, "qualifier not allowed on function parameter", getQualifierString(qualifier));
    } else if (direction != EvqIn) {
        context.reportParseError(loc, "qualifier not allowed with ", "const", getQualifierString(direction));
    } else {
        parameter.type.changeQualifier(EvqConstParameter);
    }
}

void addFirstParameter(ParseContext& context, TFunction& function, const TParameter& parameter, TSourceLoc loc) {
    // Nothing is added for void, so `f(void)` ends with zero parameters and passes the checks that
    // want none.
    if (parameter.type.getBasicType() == EbtVoid) return;
    if (!function.acceptsParameter(parameter)) {
        context.reportParseError(loc, "function must not have inout parameters", parameter.name);
    }
    // A refused parameter is added all the same, so later checks count it and the body can use its
    // name.
    function.addParameter(parameter);
}

// A void parameter after a comma is reported here and then dropped by addFirstParameter: `f(int a,
// void)` is left with one parameter.
void addNextParameter(ParseContext& context, TFunction& function, TSourceLoc commaLoc, const TParameter& parameter,
                      TSourceLoc loc) {
    if (parameter.type.getBasicType() == EbtVoid) {
        context.reportParseError(commaLoc, "cannot be an argument type except for '(void)'", "void");
    }
    addFirstParameter(context, function, parameter, loc);
}

void declareFunction(ParseContext& context, const TFunctionPtr& pFunction, TSourceLoc loc) {
    // The lookup has to come before the insertion, or the function could find itself and be
    // compared with itself.
    if (const TFunctionPtr pEarlier = findDeclaration(context, *pFunction))
        checkRedeclaration(context, *pEarlier, *pFunction, loc);
    // Declaring a function again is fine; the first declaration stays.
    context.symbolTable.insert(pFunction);
    checkSpecialSignature(context, *pFunction, loc);
}

TIntermNodePtr beginFunctionBody(ParseContext& context, const TFunction& function, TSourceLoc loc) {
    // The entry is used without a null test, so declareFunction must have run for this signature
    // before its body begins.
    const TFunctionPtr pDeclared = findDeclaration(context, function);
    if (pDeclared->isDefined()) context.reportParseError(loc, "function already has a body", function.getName());
    // A second body is still read after the report, with the same state set up as for a first one.
    pDeclared->setDefined();
    // A library's functions carry its name, but a `main` in one is held to the rule all the same.
    if (function.getName() == context.qualifyLibraryName(Constants::mainFunctionName_)) {
        checkMain(context, function, loc);
    }

    // Opened before the parameters are declared, so that their names belong to this function. The
    // matching pop is in finishFunction.
    context.symbolTable.push();
    context.insideFunction = true;
    context.currentFunctionName = function.getMangledName();
    // Points into the declared function, which must stay alive until finishFunction has read the
    // type through it.
    context.currentReturnType = &pDeclared->getReturnType();
    // Cleared for each body; otherwise a value returned by the previous function would count for
    // this one.
    context.functionReturnsValue = false;

    // Stays null when there are no parameters, and setAggregateOperator then receives that null.
    TIntermAggregatePtr pParameters;
    for (const TParameter& parameter : function.parameters()) {
        pParameters = context.treeBuilder.growAggregate(pParameters, declareParameter(context, parameter, loc), loc);
    }
    return context.treeBuilder.setAggregateOperator(pParameters, EOpParameters, loc);
}

TIntermNodePtr finishFunction(ParseContext& context, const TFunction& function, const TIntermNodePtr& pParameters,
                              const TIntermNodePtr& pBody, TSourceLoc loc) {
    // Relies on the type and the flag that beginFunctionBody set up, so the two calls must come in
    // pairs.
    if (context.currentReturnType->getBasicType() != EbtVoid && !context.functionReturnsValue) {
        context.reportParseError(loc, "function does not return a value:", "", function.getName());
    }
    // After an error the body may be empty only because of it.
    if (!pBody && context.errorCount == 0 && nErrors(*context.diagnostics) == 0) {
        context.reportParseError(loc, "function is empty:", "", function.getName());
    }
    context.insideFunction = false;
    // From here the parameters can no longer be looked up by name. What follows needs just the
    // nodes and the function itself.
    context.symbolTable.pop();

    SyntaxTreeBuilder& builder = context.treeBuilder;
    // The definition gets the parameter node first and the body after it. The operator comes from
    // classifying the name again, so an ordinary function gets EOpFunction.
    const TIntermAggregatePtr pDefinition = builder.setAggregateOperator(
        builder.growAggregate(pParameters, pBody, loc), classifySpecialFunction(function.getName()).op, loc);
    pDefinition->setName(function.getMangledName());
    pDefinition->setType(function.getReturnType());
    pDefinition->setOptimize(context.pragmaOptimize);
    pDefinition->setDebug(context.pragmaDebug);
    return pDefinition;
}

}  // namespace Tarn::DazedIdarodar
