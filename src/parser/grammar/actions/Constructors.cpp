/*
 * Turns a constructor call such as `float3(a, b)` into a tree node in two steps. beginConstructor
 * picks the operator and wraps it, with the type, in a signature without parameters;
 * finishConstructor reads both back from the signature of the finished call. It checks the
 * arguments as a whole, converts each to the basic type of the result and joins them in an
 * aggregate, which is folded to a constant where possible. Errors go to the context, and both
 * steps still hand back something usable, so parsing goes on.
 */
#include "parser/grammar/actions/Constructors.h"

#include <algorithm>

namespace Tarn::DazedIdarodar {
namespace {

constexpr std::string_view kConstructor = "constructor";

/// `EOpNull` for a type that has no constructor.
TOperator constructorOperator(TBasicType basicType, int size = 1, bool bMatrix = false) {
    // The tables are indexed by size - 1, so size must lie between 1 and 4. A float of size 3
    // reads entry 2: EOpConstructFloat3, or EOpConstructFloat3x3 for a matrix. Only floats look at
    // bMatrix.
    constexpr TOperator kFloats[] = {EOpConstructFloat, EOpConstructFloat2, EOpConstructFloat3, EOpConstructFloat4};
    constexpr TOperator kInts[] = {EOpConstructInt, EOpConstructInt2, EOpConstructInt3, EOpConstructInt4};
    constexpr TOperator kBools[] = {EOpConstructBool, EOpConstructBool2, EOpConstructBool3, EOpConstructBool4};
    constexpr TOperator kMatrices[] = {EOpNull, EOpConstructFloat2x2, EOpConstructFloat3x3, EOpConstructFloat4x4};
    switch (basicType) {
        case EbtFloat: return (bMatrix ? kMatrices : kFloats)[size - 1];
        case EbtInt: return kInts[size - 1];
        case EbtBool: return kBools[size - 1];
        case EbtRegion: return EOpConstructRegion;
        default: return EOpNull;
    }
}

/// A vector takes scalars or one vector of its size, and a matrix takes scalars and vectors; one scalar fills either.
/// True when the arguments are of no use at all.
bool checkConstructor(ParseContext& context, const TType& type, const TarnVector<TParameter>& arguments,
                      TSourceLoc loc) {
    const int wanted = type.getObjectSize();
    int64_t given = 0;
    bool bTooMany = false;
    bool bFromArray = false;
    bool bFromMatrix = false;
    for (const TParameter& argument : arguments) {
        const int size = argument.type.getObjectSize();
        // A vector of the wrong size is reported, but does not by itself make the result true, so
        // a node may still be built from it.
        if (!type.isRegion() && !type.isMatrix() && size != 1 && size != wanted) {
            context.reportParseError(loc, "cannot convert vector type", kConstructor);
        }
        // Tested before the size is added: the last argument may overshoot, but none may follow
        // once the type is full. With 4 wanted, a matrix takes sizes 3 and 3, since 3 < 4 when the
        // second arrives; a third finds 6 >= 4.
        bTooMany |= given >= wanted;
        bFromArray |= argument.type.isArray();
        bFromMatrix |= argument.type.isMatrix();
        given += size;
    }

    const auto refuse = [&](std::string_view reason, std::string_view extra = {}) {
        context.reportParseError(loc, reason, kConstructor, extra);
        return true;
    };
    if (bFromArray) return refuse("constructing from a non-dereferenced array");
    if (bFromMatrix && type.isMatrix()) return refuse("constructing matrix from matrix", "(reserved)");
    if (bTooMany) return refuse("too many arguments");
    // A total of 1 passes for any type, because one scalar fills it. No arguments give 0, which is
    // refused.
    if (given < wanted && given != 1) return refuse("not enough arguments");
    return arguments.size() == 1 && arguments.front().type.getBasicType() == EbtVoid && refuse("cannot convert a void");
}

/// The argument in the basic type of what is constructed, or null after a report.
TIntermTypedPtr convertConstructorArgument(ParseContext& context, const TType& type, const TIntermTypedPtr& pArgument,
                                           TSourceLoc loc) {
    // Size is left at its default of 1, so the operator names only the basic type: an argument of
    // `float3(i)` is converted with EOpConstructFloat, and the width comes from the aggregate
    // built later.
    const TIntermTypedPtr pConverted =
        context.treeBuilder.addUnaryMath(constructorOperator(type.getBasicType()), pArgument, pArgument->sourceLoc());
    if (!pConverted) context.reportParseError(loc, "can't convert", kConstructor);
    return pConverted;
}

TIntermTypedPtr foldConstantConstructor(ParseContext& context, const TIntermAggregatePtr& pConstructor,
                                        const TType& type) {
    pConstructor->setType(type);
    const auto isConstant = [](const TIntermNodePtr& pNode) { return pNode->kind() == NodeKind::constantUnion; };
    if (!std::ranges::all_of(pConstructor->getSequence(), isConstant)) return pConstructor;

    const ConstUnionArrayPtr pValues = createConstUnionArray(type.getObjectSize());
    // A true result means that the values could not be worked out; the aggregate then stays as it
    // is.
    if (evaluateConstantConstructor(context.treeBuilder, pConstructor, pValues, type)) return pConstructor;
    return context.treeBuilder.addConstantUnion(pValues, type, pConstructor->sourceLoc());
}

TIntermTypedPtr constructFromOne(ParseContext& context, TOperator op, const TType& type,
                                 const TIntermTypedPtr& pArgument) {
    const TSourceLoc loc = pArgument->sourceLoc();
    const TIntermTypedPtr pConverted = convertConstructorArgument(context, type, pArgument, loc);
    if (!pConverted) return nullptr;

    // For `float(i)` with an int, the conversion node is already the whole result. When the
    // builder hands back the argument itself, it must still be wrapped, or finishConstructor would
    // set the type on the argument's own node.
    const bool bConversionSuffices = pConverted != pArgument && pConverted->getType() == type;
    if (bConversionSuffices) return pConverted;
    return foldConstantConstructor(context, context.treeBuilder.setAggregateOperator(pConverted, op, loc), type);
}

TIntermTypedPtr constructFromSeveral(ParseContext& context, TOperator op, const TType& type,
                                     TIntermAggregate& arguments, TSourceLoc loc) {
    TIntermAggregatePtr pConverted;
    for (const TIntermNodePtr& pArgument : arguments.getSequence()) {
        const TIntermTypedPtr pValue =
            convertConstructorArgument(context, type, castNodeToTyped(pArgument), arguments.sourceLoc());
        // An argument that failed to convert goes in unconverted, after its report, so the
        // aggregate keeps one entry for each argument.
        pConverted = context.treeBuilder.growAggregate(pConverted, pValue ? pValue : pArgument, loc);
    }
    return foldConstantConstructor(context, context.treeBuilder.setAggregateOperator(pConverted, op, loc), type);
}

}  // namespace

Call beginConstructor(ParseContext& context, const TPublicType& type) {
    const TOperator op = type.sampler ? EOpNull : constructorOperator(type.type, type.size, type.matrix);
    if (op != EOpNull) return {TFunction::create({}, TType(type), op), nullptr};

    context.reportParseError(type.loc, "cannot construct this type",
                             type.sampler ? "image" : TType::getBasicString(type.type));
    // Stands in for the refused type: a float of the same size, so a void of size 1 goes on as a
    // plain float constructor.
    return {TFunction::create({}, TType(EbtFloat, type.qualifier, type.size), constructorOperator(EbtFloat, type.size)),
            nullptr};
}

TIntermTypedPtr finishConstructor(ParseContext& context, const Call& call, TSourceLoc loc) {
    const TOperator op = call.pSignature->getOp();
    const TarnVector<TParameter>& arguments = call.pSignature->parameters();
    TType type = call.pSignature->getReturnType();
    // One argument that is not EvqConst is enough to leave the type as it was.
    if (std::ranges::all_of(arguments, [](const TParameter& p) { return p.type.getQualifier() == EvqConst; })) {
        type.changeQualifier(EvqConst);
    }

    TIntermTypedPtr pResult;
    // The check must come first: a call without arguments may have a null pArguments, and it is
    // turned away here before that is dereferenced.
    if (!checkConstructor(context, type, arguments, loc)) {
        pResult = arguments.size() == 1
                      ? constructFromOne(context, op, type, call.pArguments)
                      : constructFromSeveral(context, op, type, *call.pArguments->as<TIntermAggregate>(), loc);
    }
    // Reached after a refusal or when a lone argument did not convert. An aggregate without
    // operands takes the place of the result, and gets its type on the next line.
    if (!pResult) pResult = context.treeBuilder.setAggregateOperator(nullptr, op, loc);
    pResult->setType(type);
    return pResult;
}

}  // namespace Tarn::DazedIdarodar
