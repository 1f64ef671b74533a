/*
 * Enters declared names into the symbol table and turns their initializers into assignments, which
 * gather in the declaration list. declare takes one name at a time: it settles the array size,
 * inserts the variable, builds the assignment, and then checks metadata and scope and records the
 * kernel's interface. The scope check comes last, so a name refused there is usually in the table
 * already and its later uses still resolve. The context holds what outlives a single declaration:
 * the symbol table, the running total of array sizes and the lists of interface names.
 */
#include "parser/grammar/actions/Declarations.h"

#include <algorithm>

#include "common/NumberText.h"
#include "parser/Message.h"
#include "parser/grammar/actions/Expressions.h"
#include "parser/grammar/actions/Types.h"

namespace Tarn::DazedIdarodar {
namespace {

/// A name being declared, as the symbol table is to know it.
struct Declaration {
    // Outside functions this is the name as qualified by the context, which may differ from the
    // declarator's spelling.
    TarnString name;
    // A copy of the list's type, so that brackets affect one name only: in `float a[2], b` the
    // array flag is set for a, and b starts again from the plain float.
    TPublicType type;
    TSourceLoc loc;
};

TVariablePtr makeVariable(const Declaration& declaration) {
    return TVariable::create(declaration.name, TType(declaration.type), declaration.loc);
}

/// True when the variable was inserted.
bool insertSymbol(ParseContext& context, const TVariablePtr& pVariable) {
    const TarnString& name = pVariable->getName();
    // Only a warning, since the insertion is still tried. The lookup has to come first, because
    // the insertion puts this very name into the table.
    if (context.symbolTable.hasSymbol(name)) {
        context.reportParseWarning(pVariable->sourceLoc(),
                                   message("'", name, "' : function already exists with this name"));
    }
    if (context.symbolTable.insert(pVariable)) return true;
    context.reportParseError(pVariable->sourceLoc(), "redefinition", name);
    return false;
}

void declareVariable(ParseContext& context, const Declaration& declaration) {
    const auto& [name, type, loc] = declaration;
    checkReservedName(context, name, loc);
    // Void is looked at only after a successful insertion, so a redefinition is not reported a
    // second time as void. A reserved name is reported and inserted all the same.
    if (insertSymbol(context, makeVariable(declaration))) checkNotVoid(context, name, type, loc);
}

// ---- Arrays ----

/// Gives an array of unknown size, and every use of it so far, its size. Returns what speaks against that, if anything.
const char* resizeArray(TVariable& variable, const TPublicType& type) {
    // A reference to the type held by the variable, so the size set at the end is seen by whoever
    // finds the symbol later.
    TType& arrayType = variable.getType();
    if (!arrayType.isArray()) return "redeclaring non-array as array";
    // A size of 0 stands for unknown, so an array can be given its size only once.
    if (arrayType.getArraySize() > 0) return "redeclaration of array with size";
    if (!arrayType.sameElementType(TType(type))) return "redeclaration of array with a different type";

    // The types of earlier uses form a chain that starts at the variable and ends with null. Each
    // keeps the highest value it was used with: 5 against a new size of 4 is refused, while 4
    // against 4 passes.
    for (TType* pUse = variable.getArrayInformationType(); pUse; pUse = pUse->getArrayInformationType()) {
        if (pUse->getMaxArraySize() > type.arraySize) return "higher index value already used for the array";
        pUse->setArraySize(type.arraySize);
    }
    arrayType.setArraySize(type.arraySize);
    return nullptr;
}

/// The array, or null when it could not be declared.
TVariablePtr declareArray(ParseContext& context, const Declaration& declaration) {
    const auto& [name, type, loc] = declaration;
    bool bSameScope = false;
    TVariablePtr pVariable = castSymbolToVariable(context.symbolTable.find(name, nullptr, &bSameScope));

    // A variable found in an outer scope does not count as a redeclaration: a new one is made in
    // this scope and hides it.
    if (!pVariable || !bSameScope) {
        if (checkReservedName(context, name, loc)) return nullptr;
        pVariable = makeVariable(declaration);
        context.symbolTable.insert(pVariable);
    } else if (const char* pProblem = resizeArray(*pVariable, type)) {
        context.reportParseError(loc, pProblem, name);
        return nullptr;
    }
    // A void element type is reported, but the array stays declared and is returned.
    checkNotVoid(context, name, type, loc);
    return pVariable;
}

/// Makes the declaration one of an array, and declares that.
TVariablePtr declareWithBrackets(ParseContext& context, Declaration& declaration, const Declarator& declarator) {
    // A reference on purpose: declare hands in its own copy and afterwards checks the scope with
    // the array flag set here.
    TPublicType& type = declaration.type;
    // Only constants with an initializer can get here as EvqConst, since declare has already made
    // the others temporary. A failed check returns before the type is marked as an array.
    if (type.qualifier == EvqConst && context.checkExtension(declarator.bracketLoc, kArrayObjectsExtension)) return {};

    // For `a[] = b` with b an array of 3, the size becomes 3. With a size in the brackets, that
    // size wins and the initializer is not asked.
    const bool bSizedByInitializer = !declarator.pArraySize && declarator.pInitializer;
    type.array = true;
    type.arraySize =
        bSizedByInitializer ? declarator.pInitializer->getType().getArraySize() : checkArraySize(context, declarator);
    return declareArray(context, {declaration.name, type, declarator.bracketLoc});
}

// ---- Initializers ----

/// A constant makes no code: its uses are replaced by its values. One without values becomes an ordinary variable.
void initializeConstant(ParseContext& context, TVariable& constant, const TIntermTyped& initializer, TSourceLoc loc) {
    TType& type = constant.getType();
    // A lambda, so that the text is only put together when one of the errors needs it.
    const auto quotedType = [&] { return message("'", type.getCompleteString(), "'"); };

    if (initializer.getQualifier() != EvqConst) {
        context.reportParseError(loc, " assigning non-constant to", "=", quotedType());
    } else if (initializer.getType() != type) {
        // The types are compared as they stand, without a conversion: `const float a = 1` ends
        // here, as the initializer is an int.
        context.reportParseError(loc, " non-matching types for const initializer ", type.getQualifierString());
    } else if (const auto* pValue = initializer.as<TIntermConstantUnion>()) {
        // Leaves before the qualifier is changed below, so the variable remains a constant and now
        // has its values.
        return constant.setConstantValues(pValue->getUnionArrayPointer());
    } else {
        context.reportParseError(loc, " cannot assign to", "=", quotedType());
    }
    // useVariable reads the stored values of anything that is EvqConst. This variable has none, so
    // it must lose the qualifier to be used as a symbol instead.
    type.changeQualifier(EvqTemporary);
}

/// Declares the variable unless it is given, and returns the assignment that initializes it. There is none for a
/// constant, or after an error.
TIntermTypedPtr declareInitialized(ParseContext& context, const Declaration& declaration,
                                   const TIntermTypedPtr& pInitializer, TVariablePtr pVariable = {}) {
    const auto& [name, type, loc] = declaration;
    if (!pVariable) {
        // Unlike declareVariable, this gives up before the insertion, so a reserved or void name
        // with an initializer never reaches the table from here.
        if (checkReservedName(context, name, loc) || checkNotVoid(context, name, type, loc)) return nullptr;
        pVariable = makeVariable(declaration);
        if (!insertSymbol(context, pVariable)) return nullptr;
    }

    const TQualifier qualifier = pVariable->getType().getQualifier();
    if (qualifier == EvqConst) {
        initializeConstant(context, *pVariable, *pInitializer, loc);
        return nullptr;
    }
    // By now the variable is declared; only the assignment is dropped.
    if (qualifier != EvqTemporary && qualifier != EvqGlobal) {
        context.reportParseError(loc, " cannot initialize this type of qualifier ", getQualifierString(qualifier));
        return nullptr;
    }

    const TIntermTypedPtr pTarget = addSymbol(context, *pVariable, loc);
    TIntermTypedPtr pAssignment = context.treeBuilder.addAssign(EOpAssign, pTarget, pInitializer, loc);
    if (!pAssignment) reportAssignmentError(context, "=", *pTarget, *pInitializer, loc);
    return pAssignment;
}

void checkConstInitialized(ParseContext& context, TPublicType& type, const Declarator& declarator) {
    if (type.qualifier != EvqConst) return;
    // Changes the type of the list itself, so the rest of it is no longer const either: in `const
    // float a, b = 1.0` only a is reported, and b becomes an ordinary variable with an assignment.
    type.qualifier = EvqTemporary;
    context.reportParseError(declarator.loc, "variables with qualifier 'const' must be initialized", declarator.name);
}

// ---- What may be declared where ----

struct Refusal {
    // Both are views of literals or of the declared name, so a refusal has to be reported while
    // the declarator's name still exists.
    std::string_view reason;
    std::string_view token;
};

/// The back ends name their own variables after the kernel's: the image behind a variable, the value loaded from it,
/// the variable between two fused kernels, and the two parameters of `needed` and `changed`.
bool isReservedName(std::string_view name) {
    constexpr std::string_view kPrefixes[] = {"_img", "_LD_", "_concatenateVar"};
    // The prefixes catch any name that begins with them, the last two only the exact name: `_imgA`
    // is reserved, `_Regions` is not.
    return std::ranges::any_of(kPrefixes, [&](std::string_view prefix) { return name.starts_with(prefix); }) ||
           name == "_Region" || name == "_InputIndex";
}

std::optional<Refusal> refusalInKernel(const TPublicType& type, std::string_view name) {
    // Constants are left out of the reserved names, and get through with a name such as `_imgA`.
    const bool bInterface = type.qualifier == EvqGlobalInput || type.qualifier == EvqGlobalOutput ||
                            type.qualifier == EvqGlobalParameter || type.qualifier == EvqGlobalDependent;
    if (bInterface && isReservedName(name)) return Refusal{"name is reserved for the compiler", name};
    switch (type.qualifier) {
        case EvqGlobalInput:
            if (!type.sampler) return Refusal{"requires image input type", name};
            return {};
        case EvqGlobalOutput:
            // The size is not looked at, so a float vector of any width passes as an output.
            if (type.type == EbtFloat && !type.matrix && !type.array && !type.sampler) return {};
            return Refusal{"requires pixel or float output type", name};
        case EvqGlobalParameter:
        case EvqGlobalDependent: {
            const std::string_view keyword = type.qualifier == EvqGlobalParameter ? "parameter" : "dependent";
            if (type.sampler) return Refusal{"can not have image type", keyword};
            if (type.type == EbtImageRef) return Refusal{"can not have imageRef type", keyword};
            if (type.type == EbtRegion) return Refusal{"can not have region type", keyword};
            // Without brackets any remaining type passes. With them it must be a scalar float:
            // `float p[3]` is accepted, `float2 p[3]` is not.
            if (!type.array || (type.type == EbtFloat && type.size == 1)) return {};
            return Refusal{"only a float type of array is supported", name};
        }
        case EvqConst:
            // This holds even when the extension for array objects let the declaration through.
            if (type.array) {
                return Refusal{
                    "no const arrays allowed (only parameter or dependent variable can be declared as an array)", name};
            }
            if (type.sampler) return Refusal{"can not have image type", "const"};
            return {};
        default: return Refusal{"only parameters, dependents and constants allowed at kernel scope", name};
    }
}

std::optional<Refusal> refusalInFunction(const TPublicType& type, std::string_view name) {
    if (type.array) {
        return Refusal{"no local arrays allowed (only parameter or dependent variable can be declared as an array)",
                       name};
    }
    if (type.sampler) return Refusal{"no local images allowed", name};
    return {};
}

void checkDeclarationScope(ParseContext& context, const TPublicType& type, const Declarator& declarator) {
    std::optional<Refusal> refusal;
    // The innermost place decides, so the function test comes first: a function may lie within a
    // kernel, whose rules would refuse its ordinary local variables. Outside all three places
    // nothing is refused.
    if (context.insideFunction) {
        refusal = refusalInFunction(type, declarator.name);
    } else if (context.kernelDepth > 0) {
        refusal = refusalInKernel(type, declarator.name);
    } else if (context.libraryDepth > 0 && type.qualifier != EvqConst) {
        refusal = {"only constants allowed at library scope", declarator.name};
    }
    if (refusal) context.reportParseError(declarator.loc, refusal->reason, refusal->token);
}

/// Keeps the order in which the kernel's interface is declared.
void recordName(ParseContext& context, TQualifier qualifier, const Declarator& declarator) {
    // Inputs and outputs are recorded only without brackets and initializer, parameters and
    // dependents in any form. Names go in as spelled, not as qualified, and also after a refusal.
    const bool bPlain = !declarator.bArray && !declarator.pInitializer;
    if (qualifier == EvqGlobalInput && bPlain) context.inputNames.push_back(declarator.name);
    if (qualifier == EvqGlobalOutput && bPlain) context.outputNames.push_back(declarator.name);
    if (qualifier == EvqGlobalParameter) context.parameterNames.push_back(declarator.name);
    if (qualifier == EvqGlobalDependent) context.dependentNames.push_back(declarator.name);
}

}  // namespace

Declarator& Declarator::array(TSourceLoc leftBracket, TIntermTypedPtr pSize) {
    // Set even if there is no size, as this flag alone tells `a[]` from `a`.
    bArray = true;
    bracketLoc = leftBracket;
    pArraySize = std::move(pSize);
    return *this;
}

Declarator& Declarator::initializer(TSourceLoc equalSign, TIntermTypedPtr pValue) {
    equalLoc = equalSign;
    pInitializer = std::move(pValue);
    return *this;
}

Declarator& Declarator::metadata(const Metadata& list) {
    pMetadata = &list;
    return *this;
}

DeclarationList* declare(ParseContext& context, DeclarationList* pList, const Declarator& declarator) {
    if (!declarator.pInitializer) {
        if (declarator.bArray && !declarator.pArraySize) {
            context.reportParseError(declarator.loc, "cannot have array of unknown size", declarator.name);
        }
        // Has to run before the type is copied below, or the declaration would still be const and
        // have no values.
        checkConstInitialized(context, pList->type, declarator);
    }

    // Names outside functions are stored in qualified form, and useVariable tries that form when
    // the plain name is not found. Locals are stored as written.
    Declaration declaration{context.insideFunction ? declarator.name : context.qualifyLibraryName(declarator.name),
                            pList->type, declarator.loc};
    // This may change declaration.type, which the checks at the end rely on.
    const TVariablePtr pArray = declarator.bArray ? declareWithBrackets(context, declaration, declarator) : nullptr;

    if (!declarator.pInitializer) {
        // An array without initializer needs nothing more: declareWithBrackets has inserted it.
        if (!declarator.bArray) declareVariable(context, declaration);
    } else if (!declarator.bArray || !context.checkExtension(pList->type.loc, kArrayObjectsExtension)) {
        // Assignments are appended in the order of the names, so in `float a = 1.0, b = a` the
        // first runs before the second reads a.
        if (TIntermTypedPtr pAssignment = declareInitialized(context, declaration, declarator.pInitializer, pArray)) {
            pList->pInitializers =
                context.treeBuilder.growAggregate(pList->pInitializers, pAssignment, declarator.equalLoc);
        }
    }

    if (declarator.pMetadata) {
        checkParameterMetadata(context, declaration.name, pList->type, *declarator.pMetadata, declarator.loc);
    }
    // Takes the declaration's type rather than the list's, which knows nothing of the brackets.
    checkDeclarationScope(context, declaration.type, declarator);
    recordName(context, declaration.type.qualifier, declarator);
    return pList;
}

TIntermTypedPtr declareCondition(ParseContext& context, const TPublicType& type, const Declarator& declarator) {
    checkBoolean(context, TType(type), declarator.loc);
    TIntermTypedPtr pAssignment =
        declareInitialized(context, {declarator.name, type, declarator.loc}, declarator.pInitializer);
    // A constant makes no assignment, so null would come back even on success; the loop tests the
    // initializer instead.
    return type.qualifier == EvqConst ? declarator.pInitializer : pAssignment;
}

int checkArraySize(ParseContext& context, const Declarator& declarator) {
    if (!declarator.pArraySize) return 0;

    const auto* pConstant = declarator.pArraySize->as<TIntermConstantUnion>();
    if (!pConstant || pConstant->getType() != TType(EbtInt)) {
        context.reportParseError(declarator.bracketLoc, "array size must be a constant integer expression");
        return 1;
    }
    // Cutting the size to the limit first keeps the sum below from overflowing: it adds at most
    // 4096 to at most 4096.
    const int size = std::min(pConstant->value().getInt(), kArraySizeLimit);
    if (size < 1) {
        context.reportParseError(declarator.bracketLoc, "array size must be a positive integer");
        return 1;
    }

    // Counts elements, whatever their type. After 3000, an array of 2000 makes 5000, which is cut
    // to 4096 and reported. The total then stays at the limit, so each later array that is sized
    // here is reported too. A total of 4095 is the largest that passes.
    context.combinedArraySize = std::min(context.combinedArraySize + size, kArraySizeLimit);
    if (context.combinedArraySize == kArraySizeLimit) {
        context.reportParseError(declarator.bracketLoc,
                                 message("combined size of arrays must be less than ", toText(kArraySizeLimit)));
    }
    return size;
}

bool checkReservedName(ParseContext& context, const TarnString& name, TSourceLoc loc) {
    // The built-in symbols themselves are declared at this level and may use the reserved names.
    if (context.symbolTable.atBuiltInLevel()) return false;
    if (name.starts_with("gl_")) {
        context.reportParseError(loc, "reserved built-in name", "gl_");
        return true;
    }
    if (name.find("__") != TarnString::npos) {
        // Only a warning: false is returned, and callers go on to declare the name.
        context.reportParseWarning(loc, "Two consecutive underscores are reserved for future use.");
    }
    return false;
}

bool checkNotVoid(ParseContext& context, const TarnString& name, const TPublicType& type, TSourceLoc loc) {
    if (type.type == EbtVoid) context.reportParseError(loc, kIllegalUseOfVoid, name);
    return type.type == EbtVoid;
}

}  // namespace Tarn::DazedIdarodar
