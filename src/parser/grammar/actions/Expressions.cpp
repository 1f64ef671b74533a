/*
 * Builds the nodes of expressions: variables, literals, operators, selections and assignments. The
 * tree builder decides whether the operands fit and answers with null if not; the functions here
 * turn that null into an error message and hand the parser a substitute node, so the expression
 * around it can still be built. The checks for constants and l-values only report. Callers here
 * build the node whatever checkLValue says, so one faulty expression can give more than one
 * report.
 */
#include "parser/grammar/actions/Expressions.h"

#include <bitset>
#include <cmath>

#include "common/NumberText.h"
#include "parser/Message.h"
#include "parser/grammar/actions/Types.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

constexpr int kLargestIntegerLiteral = 65535;

// Every operator handed to operatorText needs an entry, even if the source is correct, since
// increment asks for the text before it knows of an error. EOpAssign has none: assignment asks
// only for compound operators.
constexpr std::pair<TOperator, std::string_view> kOperatorTexts[] = {
    {EOpNegative, "-"},
    {EOpPositive, "+"},
    {EOpLogicalNot, "!"},
    {EOpPostIncrement, "++"},
    {EOpPostDecrement, "--"},
    {EOpPreIncrement, "++"},
    {EOpPreDecrement, "--"},
    {EOpAdd, "+"},
    {EOpSub, "-"},
    {EOpMul, "*"},
    {EOpDiv, "/"},
    {EOpEqual, "=="},
    {EOpNotEqual, "!="},
    {EOpLessThan, "<"},
    {EOpGreaterThan, ">"},
    {EOpLessThanEqual, "<="},
    {EOpGreaterThanEqual, ">="},
    {EOpLogicalOr, "||"},
    {EOpLogicalXor, "^^"},
    {EOpLogicalAnd, "&&"},
    {EOpAddAssign, "+="},
    {EOpSubAssign, "-="},
    {EOpMulAssign, "*="},
    {EOpDivAssign, "/="},
};

std::string_view operatorText(TOperator op) {
    for (const auto& [candidate, text] : kOperatorTexts) {
        if (candidate == op) return text;
    }
    TARN_FAIL("false");
}

void reportUnaryOperationError(ParseContext& context, std::string_view operation, const TIntermTyped& operand,
                               TSourceLoc loc) {
    context.reportParseError(loc, " wrong operand type", operation,
                             message("no operation '", operation, "' exists that takes an operand of type ",
                                     operand.getCompleteString(), " (or there is no acceptable conversion)"));
}

// Takes a text instead of an operator because conditional reports with ":", which is no entry of
// the table.
void reportBinaryOperationError(ParseContext& context, std::string_view operation, const TIntermTyped& left,
                                const TIntermTyped& right, TSourceLoc loc) {
    context.reportParseError(loc, " wrong operand types ", operation,
                             message("no operation '", operation, "' exists that takes a left-hand operand of type '",
                                     left.getCompleteString(), "' and a right operand of type '",
                                     right.getCompleteString(), "' (or there is no acceptable conversion)"));
}

/// Null after a report.
TIntermTypedPtr binary(ParseContext& context, TOperator op, const TIntermTypedPtr& pLeft, const TIntermTypedPtr& pRight,
                       TSourceLoc loc) {
    TIntermTypedPtr pResult = context.treeBuilder.addBinaryMath(op, pLeft, pRight, loc);
    if (!pResult) reportBinaryOperationError(context, operatorText(op), *pLeft, *pRight, loc);
    return pResult;
}

/// What the type makes of a node that keeps it from being written to, or null.
const char* readOnlyKind(const TType& type) {
    switch (type.getQualifier()) {
        case EvqConst:
        case EvqConstParameter: return "a const";
        case EvqAttribute: return "an attribute";
        case EvqVarying: return "a varying";
        case EvqUniform: return "a uniform";
        case EvqGlobalParameter: return "a parameter";
        case EvqFace: return "gl_FrontFace";
        case EvqFragCoord: return "gl_FragCoord";
        // Void is looked at only if the qualifier has nothing against writing. EvqGlobalDependent
        // also ends up here, so a dependent can be written to, while a parameter cannot.
        default: return type.getBasicType() == EbtVoid ? "void" : nullptr;
    }
}

bool repeatsComponent(const TIntermBinary& swizzle) {
    const TIntermSequence& offsets = swizzle.getRight()->as<TIntermAggregate>()->getSequence();
    std::bitset<4> seen;
    // Offsets 0, 1, 0 set two bits for three entries, so a component repeats. An offset must lie
    // between 0 and 3, as bitset::set throws beyond its size.
    for (const TIntermNodePtr& pOffset : offsets) seen.set(pOffset->as<TIntermConstantUnion>()->value().getInt());
    return seen.count() < offsets.size();
}

}  // namespace

TIntermTypedPtr useVariable(ParseContext& context, const TarnString& name, TSourceLoc loc) {
    TSymbolTable& symbols = context.symbolTable;
    // The plain name goes first, so a local variable hides a library constant of the same
    // spelling. The qualified form is what declare stores outside functions.
    TVariablePtr pVariable = castSymbolToVariable(symbols.find(name));
    if (!pVariable) pVariable = castSymbolToVariable(symbols.find(context.qualifyLibraryName(name)));
    if (!pVariable) {
        // Declaring it keeps its later uses quiet.
        context.reportParseError(loc, "undeclared identifier", name);
        // The float is a guess at the type; errors that follow from it can still appear where
        // another type was meant.
        pVariable = TVariable::create(name, TType(EbtFloat), loc);
        symbols.insert(pVariable);
    }

    if (pVariable->getType().getQualifier() != EvqConst) return addSymbol(context, *pVariable, loc);
    // A constant leaves no trace of its name in the tree: each use becomes a node with its values.
    // They must have been set, which initializeConstant ensures by taking the qualifier from
    // constants that got none.
    return context.treeBuilder.addConstantUnion(pVariable->getConstantValues(), pVariable->getType(), loc);
}

TIntermTypedPtr addSymbol(ParseContext& context, const TVariable& variable, TSourceLoc loc) {
    // The id goes along with the name, which alone could not tell a variable from one that it
    // hides.
    return context.treeBuilder.addSymbol(variable.getUniqueId(), variable.getName(), variable.getType(), loc);
}

TIntermTypedPtr literal(ParseContext& context, constUnion value, TSourceLoc loc) {
    return context.treeBuilder.addConstant(value, loc);
}

TIntermTypedPtr literal(ParseContext& context, float value, TSourceLoc loc) {
    // A kernel computes with denormals read as zeros and flushed, but a constant that reaches a store untouched
    // would keep its bits on the CPU: made a zero here, it is one on every road, and every fold of it stays one. A
    // metadata value is handed to the host, whose values a kernel takes as they are.
    const bool bDenormal = std::fpclassify(value) == FP_SUBNORMAL;
    // 1e-40 lies below the smallest normal float, about 1.18e-38, and becomes 0.0; within metadata
    // it is kept. copysign preserves the sign of a negative value.
    if (bDenormal && !context.insideParameterMetadata) value = std::copysign(0.0f, value);
    return literal(context, constUnion(value), loc);
}

TIntermTypedPtr literal(ParseContext& context, IntegerLiteral value, TSourceLoc loc) {
    // 65535 passes and 65536 is reported, but the node is made with the value as given.
    if (value.value > kLargestIntegerLiteral) {
        context.reportParseError(loc, "integer constant overflow", *value.spelling,
                                 "(the largest is " + toText(kLargestIntegerLiteral) + ")");
    }
    return literal(context, constUnion(value.value), loc);
}

TIntermTypedPtr unary(ParseContext& context, TOperator op, const TIntermTypedPtr& pOperand, TSourceLoc loc) {
    const TIntermTypedPtr pResult = context.treeBuilder.addUnaryMath(op, pOperand, loc);
    if (!pResult) reportUnaryOperationError(context, operatorText(op), *pOperand, loc);
    // The builder is called for a plus sign too, so that its operand is checked, but the node is
    // dropped: `+x` is x itself. After an error the operand also takes the place of the result.
    return pResult && op != EOpPositive ? pResult : pOperand;
}

TIntermTypedPtr increment(ParseContext& context, TOperator op, const TIntermTypedPtr& pOperand, TSourceLoc loc) {
    // The result is ignored: `5++` is reported, and the node is built if the builder accepts it.
    checkLValue(context, operatorText(op), *pOperand, loc);
    return unary(context, op, pOperand, loc);
}

TIntermTypedPtr arithmetic(ParseContext& context, TOperator op, const TIntermTypedPtr& pLeft,
                           const TIntermTypedPtr& pRight, TSourceLoc loc) {
    const TIntermTypedPtr pResult = binary(context, op, pLeft, pRight, loc);
    // The left operand is the substitute, so what follows is checked against its type.
    return pResult ? pResult : pLeft;
}

TIntermTypedPtr predicate(ParseContext& context, TOperator op, const TIntermTypedPtr& pLeft,
                          const TIntermTypedPtr& pRight, TSourceLoc loc) {
    const TIntermTypedPtr pResult = binary(context, op, pLeft, pRight, loc);
    // A false literal rather than an operand, because a comparison is often used as a condition: a
    // float in its place would be reported again by checkBoolean.
    return pResult ? pResult : literal(context, constUnion(false), loc);
}

TIntermTypedPtr conditional(ParseContext& context, const TIntermTypedPtr& pCondition, const TIntermTypedPtr& pTrue,
                            const TIntermTypedPtr& pFalse, TSourceLoc loc) {
    checkBoolean(context, pCondition->getType(), loc);
    const TIntermTypedPtr pResult = context.treeBuilder.addSelection(pCondition, pTrue, pFalse, loc);
    // A node from the builder is not enough: both branches must have the same type as written, so
    // `c ? 1.0 : 1` is refused.
    if (pResult && pTrue->getType() == pFalse->getType()) return pResult;
    reportBinaryOperationError(context, ":", *pTrue, *pFalse, loc);
    return pFalse;
}

TIntermTypedPtr assignment(ParseContext& context, TOperator op, const TIntermTypedPtr& pLeft,
                           const TIntermTypedPtr& pRight, TSourceLoc loc) {
    // A compound assignment must also be legal as plain arithmetic: `a *= b` needs a valid `a *
    // b`. This only reports, and the assignment is still tried.
    if (op != EOpAssign && !isLegalBinaryOperationOnNodes(op, pLeft, pRight)) {
        reportBinaryOperationError(context, operatorText(op), *pLeft, *pRight, loc);
    }
    checkLValue(context, "assign", *pLeft, loc);

    if (TIntermTypedPtr pResult = context.treeBuilder.addAssign(op, pLeft, pRight, loc)) return pResult;
    reportAssignmentError(context, "assign", *pLeft, *pRight, loc);
    return pLeft;
}

void checkConstant(ParseContext& context, const TIntermTyped& node) {
    if (node.getQualifier() != EvqConst) context.reportParseError(node.sourceLoc(), "constant expression required");
}

bool checkLValue(ParseContext& context, std::string_view operation, const TIntermTyped& node, TSourceLoc loc) {
    const auto refuse = [&](std::string_view reason, std::string_view extra = {}) {
        context.reportParseError(loc, reason, operation, extra);
        return true;
    };
    constexpr std::string_view kRequired = " l-value required";

    if (const auto* pBinary = node.as<TIntermBinary>()) {
        const bool bSwizzle = pBinary->getOp() == EOpVectorSwizzle;
        // Of the binary nodes, only a swizzle or an index denotes a place to write to; `a + b`
        // does not.
        if (!bSwizzle && !pBinary->isIndex()) return refuse(kRequired);
        // What is written to is decided at the base: for `a[1].xy` the calls go from the swizzle
        // to the index to the symbol a, whose qualifier counts. An error found there ends the
        // check, so the same node is not reported twice.
        if (checkLValue(context, operation, *pBinary->getLeft(), loc)) return true;
        // Reading `v.xx` is fine, but writing to it would give one component two values.
        return bSwizzle && repeatsComponent(*pBinary) && refuse(" l-value of swizzle cannot have duplicate components");
    }

    const auto* pSymbol = node.as<TIntermSymbol>();
    const char* pKind = readOnlyKind(node.getType());
    // Nothing in the type forbids writing, so a symbol passes; any other node, such as the result
    // of a call, is a value without a place.
    if (!pKind) return !pSymbol && refuse(kRequired);

    const TarnString why = message("(can't modify ", pKind, ")");
    return refuse(kRequired, pSymbol ? message("\"", pSymbol->getName(), "\" ", why) : why);
}

void reportAssignmentError(ParseContext& context, std::string_view operation, const TIntermTyped& left,
                           const TIntermTyped& right, TSourceLoc loc) {
    context.reportParseError(
        loc, "", operation,
        message("cannot convert from '", right.getCompleteString(), "' to '", left.getCompleteString(), "'"));
}

}  // namespace Tarn::DazedIdarodar
