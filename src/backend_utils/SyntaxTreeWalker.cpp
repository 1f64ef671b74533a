/*
 * Walks a syntax tree depth first and hands each construct to a walk method of its own, from
 * statements down to constants. For ordinary operators the operands are walked first, left to
 * right, and the method for the operator runs after them, as code generation for a stack of values
 * needs. Calls, sampling, intrinsics, indexing and assignments are instead handed over with their
 * operands still unwalked, and their methods decide when to walk them. Alongside, a readable
 * transcript goes to standard output while bDebugPrint_ is set; the print methods do nothing
 * otherwise.
 */
#include "backend_utils/SyntaxTreeWalker.h"

#include <iostream>

#include "backend_utils/BackEndTypeUtils.h"
#include "backend_utils/IntermediateUtils.h"
#include "backend_utils/ScopedValue.h"
#include "common/Constants.h"
#include "parser/tree/Nodes.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

// Both ends are included. The families of operators below are ranges of the enum, so they depend
// on the order in which TOperator declares its values: a new operator placed inside a range joins
// that family.
constexpr bool isBetween(TOperator op, TOperator first, TOperator last) {
    return first <= op && op <= last;
}

// clang-format off
constexpr std::pair<TOperator, const char*> kTranscriptTexts[] = {
    {EOpKernelFunction, "kernel"}, {EOpNegative, "-"}, {EOpLogicalNot, "!"},
    {EOpPostIncrement, "++"}, {EOpPreIncrement, "++"}, {EOpPostDecrement, "--"}, {EOpPreDecrement, "--"},
    {EOpAdd, "+"}, {EOpSub, "-"}, {EOpMul, "*"}, {EOpDiv, "/"},
    {EOpEqual, "=="}, {EOpVectorEqual, "=="}, {EOpNotEqual, "!="}, {EOpVectorNotEqual, "!="},
    {EOpLessThan, "<"}, {EOpGreaterThan, ">"}, {EOpLessThanEqual, "<="}, {EOpGreaterThanEqual, ">="},
    {EOpVectorTimesScalar, "*"}, {EOpVectorTimesMatrix, "*"}, {EOpMatrixTimesVector, "*"},
    {EOpMatrixTimesScalar, "*"}, {EOpMatrixTimesMatrix, "*"},
    {EOpLogicalOr, "||"}, {EOpLogicalXor, "^^"}, {EOpLogicalAnd, "&&"}, {EOpIndexDirect, "."},
    {EOpRadians, "radians"}, {EOpDegrees, "degrees"}, {EOpSin, "sin"}, {EOpCos, "cos"}, {EOpTan, "tan"},
    {EOpAsin, "asin"}, {EOpAcos, "acos"}, {EOpAtan, "atan"}, {EOpPow, "pow"}, {EOpExp, "exp"}, {EOpLog, "log"},
    {EOpExp2, "exp2"}, {EOpLog2, "log2"}, {EOpSqrt, "sqrt"}, {EOpInverseSqrt, "invsqrt"}, {EOpAbs, "abs"},
    {EOpSign, "sign"}, {EOpFloor, "floor"}, {EOpCeil, "ceil"}, {EOpFract, "fract"}, {EOpMin, "min"}, {EOpMax, "max"},
    {EOpClamp, "clamp"}, {EOpMix, "mix"}, {EOpStep, "step"}, {EOpSmoothStep, "smoothstep"}, {EOpLength, "length"},
    {EOpDistance, "distance"}, {EOpDot, "dot"}, {EOpCross, "cross"}, {EOpNormalize, "normalize"},
    {EOpAny, "any"}, {EOpAll, "all"},
    {EOpPixelExtent, "pixelSize"}, {EOpPixelAspectRatio, "pixelAspectRatio"}, {EOpOutCoord, "outCoord"},
    {EOpSampleLinear, "sampleLinear"}, {EOpSampleNearest, "sampleNearest"},
    {EOpNowhere, "nowhere"}, {EOpEverywhere, "everwhere"}, {EOpTransform, "transform"}, {EOpUnion, "union"},
    {EOpIntersect, "intersect"}, {EOpInset, "inset"}, {EOpOutset, "outset"},
    {EOpReturn, "return"}, {EOpBreak, "break"}, {EOpContinue, "continue"},
    {EOpConstructInt, "int"}, {EOpConstructBool, "bool"}, {EOpConstructFloat, "float"},
    {EOpConstructFloat2, "float2"}, {EOpConstructFloat3, "float3"}, {EOpConstructFloat4, "float4"},
    {EOpConstructBool2, "bool2"}, {EOpConstructBool3, "bool3"}, {EOpConstructBool4, "bool4"},
    {EOpConstructInt2, "int2"}, {EOpConstructInt3, "int3"}, {EOpConstructInt4, "int4"},
    {EOpConstructFloat2x2, "float2x2"}, {EOpConstructFloat3x3, "float3x3"}, {EOpConstructFloat4x4, "float4x4"},
    {EOpConstructRegion, "region"},
    {EOpAssign, "="}, {EOpAddAssign, "+="}, {EOpSubAssign, "-="}, {EOpMulAssign, "*="},
    {EOpVectorTimesMatrixAssign, "*="}, {EOpVectorTimesScalarAssign, "*="}, {EOpMatrixTimesScalarAssign, "*="},
    {EOpMatrixTimesMatrixAssign, "*"},
};
// clang-format on

}  // namespace

// Operators accepted here reach walkCallToIntrinsic with their operands unwalked, from the unary
// and the aggregate walk alike. The last range includes EOpSampleLinear, which is why
// walkAggregateExpression must pick out sampling before it asks this.
bool SyntaxTreeWalker::isIntrinsicOperator(TOperator op) {
    return op == EOpMod || isComponentwiseIntrinsic(op) || isBetween(op, EOpMix, EOpNormalize) ||
           isBetween(op, EOpSampleLinear, EOpIsEmpty);
}

bool SyntaxTreeWalker::isComponentwiseIntrinsic(TOperator op) {
    return isBetween(op, EOpRadians, EOpFract);
}

bool SyntaxTreeWalker::isExternalFunction(std::string_view name) {
    return name == Constants::evaluateDependentsFunctionName_ || name == Constants::neededFunctionName_ ||
           name == Constants::changedFunctionName_ || name == Constants::generatedFunctionName_ ||
           name == Constants::mainFunctionName_ || name == Constants::evaluateParametersFunctionName_;
}

// The per-pixel function is an entry point without being an external function, so the two tests
// are not interchangeable.
bool SyntaxTreeWalker::isEntryPoint(std::string_view name) {
    return name == Constants::evaluatePixelFunctionName_ || isExternalFunction(name);
}

// Entry points keep their plain name, so they can be found under a fixed one whatever their
// parameters. Other functions get an identifier made from the full signature, which keeps
// overloads apart.
TarnString SyntaxTreeWalker::getFunctionIdentifier(const TIntermAggregatePtr& pFunction) {
    const std::string_view name = plainFunctionName(pFunction->getName());
    return isEntryPoint(name) ? TarnString(name) : signatureIdentifier(pFunction->getName());
}

// Null is accepted and does nothing, which covers absent parts of a statement. With bInline set,
// an expression is walked without indentation or a closing semicolon, so that it can stand within
// a line; the flag has no effect on the other kinds of statement.
void SyntaxTreeWalker::walkStatement(const TIntermNodePtr& pStatement, bool bInline) {
    if (!pStatement) return;
    if (isAggregateWithOp(pStatement, EOpSequence)) return walkCompoundStatement(castNodeToAggregate(pStatement));
    // Loops and branches must be taken out before the cast to a typed node, as walkExpression has
    // no case for them.
    if (pStatement->kind() == NodeKind::loop) return walkLoop(castNodeToLoop(pStatement));
    if (pStatement->kind() == NodeKind::branch) return walkBranch(castNodeToBranch(pStatement));

    const TIntermTypedPtr pExpression = castNodeToTyped(pStatement);
    // A selection of type void is an if statement. One with a value is a conditional expression,
    // which also ends in walkIfOrSelection but goes through walkExpression and so gets a line of
    // its own in the transcript.
    if (pExpression->kind() == NodeKind::selection && pExpression->getBasicType() == EbtVoid) {
        return walkIfOrSelection(castNodeToSelection(pStatement));
    }
    if (!bInline) printLineBegin();
    walkExpression(pExpression);
    if (!bInline) printString(";\n");
}

void SyntaxTreeWalker::walkCompoundStatement(const TIntermAggregatePtr& pSequence) {
    for (const TIntermNodePtr& pStatement : pSequence->getSequence()) walkStatement(pStatement);
}

void SyntaxTreeWalker::walkBranch(const TIntermBranchPtr& pBranch) {
    switch (pBranch->getFlowOp()) {
        case EOpReturn: return walkReturnStatement(pBranch);
        case EOpBreak: return walkBreakStatement();
        case EOpContinue: return walkContinueStatement();
        default: TARN_FAIL("false");
    }
}

// Unlike walkStatement, this does not accept null: an operand must exist. Node kinds that yield no
// value end in the failing default.
void SyntaxTreeWalker::walkExpression(const TIntermTypedPtr& pExpression) {
    TARN_CHECK(pExpression, "false");
    switch (pExpression->kind()) {
        case NodeKind::constantUnion: return walkConstantExpression(castNodeToConstantUnion(pExpression));
        case NodeKind::symbol: return walkVariableExpression(castNodeToSymbol(pExpression));
        case NodeKind::unary: return walkUnaryExpression(castNodeToUnary(pExpression));
        case NodeKind::binary: return walkBinaryExpression(castNodeToBinary(pExpression));
        case NodeKind::selection: return walkIfOrSelection(castNodeToSelection(pExpression));
        case NodeKind::aggregate: return walkAggregateExpression(castNodeToAggregate(pExpression));
        default: TARN_FAIL("false");
    }
}

// The order of the tests matters. Swizzles and indexing must not reach walkBinaryOperands, which
// would walk the selector as an ordinary operand, and EOpAssign has to come before isAssignment(),
// which holds for plain assignments too.
void SyntaxTreeWalker::walkBinaryExpression(const TIntermBinaryPtr& pBinary) {
    const TOperator op = pBinary->getOp();
    if (op == EOpVectorSwizzle) return walkVectorSwizzle(pBinary);
    if (op == EOpIndexIndirect) return walkIndexedValue(pBinary);
    if (op == EOpIndexDirect) {
        // The flag holds for everything walked inside walkIndexedValue and gets its former value
        // back when that returns or throws. An indirect index nested in a direct one still sees it
        // as true, since the branch for EOpIndexIndirect does not clear it. The assignment flags
        // below work the same way.
        const ScopedValue inDirectIndex(bInDirectIndex_, true);
        return walkIndexedValue(pBinary);
    }
    if (op == EOpAssign) {
        const ScopedValue inSimpleAssignment(bInSimpleAssignment_, true);
        return walkSimpleAssignment(pBinary);
    }
    if (pBinary->isAssignment()) {
        const ScopedValue inOpAssignment(bInOpAssignment_, true);
        return walkOpAssignmentExpression(pBinary);
    }
    if (op == EOpLogicalAnd || op == EOpLogicalOr) return walkLogicalAndOr(pBinary);
    walkBinaryOperands(pBinary);
}

// Gives && and || a step of their own. Here both sides are walked like those of any other
// operator, with no branch around the right one.
void SyntaxTreeWalker::walkLogicalAndOr(const TIntermBinaryPtr& pBinary) {
    walkBinaryOperands(pBinary);
}

// For (a + b) * c, the methods run in the order a, b, EOpAdd, c, EOpMul, so each operator finds
// its operands already walked. The operator is printed between the two sides but passed to
// walkOpExpression only after both, together with the type of the result.
void SyntaxTreeWalker::walkBinaryOperands(const TIntermBinaryPtr& pBinary) {
    walkParenthesized(pBinary->getLeft());
    printOperator(pBinary->getOp());
    walkParenthesized(pBinary->getRight());
    walkOpExpression(pBinary->getType(), pBinary->getOp());
}

void SyntaxTreeWalker::walkUnaryExpression(const TIntermUnaryPtr& pUnary) {
    const TOperator op = pUnary->getOp();
    // The cases from here to the intrinsics return before anything is printed or walked, so their
    // methods receive the operand untouched.
    if (pUnary->isIncrementOrDecrement()) return walkIncrementDecrement(pUnary);
    if (op == EOpDOD) return walkDOD(pUnary);
    if (op == EOpPixelExtent || op == EOpPixelAspectRatio) return walkPAR(pUnary);
    if (op == EOpConvSamplerToImageRef) return walkConvertSamplerToImageRef(pUnary);
    if (isIntrinsicOperator(op)) {
        // A list of one, so that unary intrinsics share walkCallToIntrinsic with those that take
        // several arguments.
        TarnVector<TIntermTypedPtr> operands{pUnary->getOperand()};
        return walkCallToIntrinsic(op, getVornikType(pUnary->getType()), operands);
    }

    printOperator(op);
    // From here on the operand has been walked, and the methods below only have to apply the
    // operator to its value. That is why most of them get no node, just the operator or nothing at
    // all.
    walkParenthesized(pUnary->getOperand());
    if (op == EOpNegative) return walkUnaryOp(pUnary->getType(), op);
    if (op == EOpLogicalNot) return walkLogicalNot();
    if (op == EOpVectorLogicalNot) return walkVectorNot(op);
    if (op == EOpConvFloatVToRegion) return walkConvertFloatVToRegion();
    if (op == EOpAny || op == EOpAll) return walkAnyOrAll(op);
    // The scalar conversions are one range of the enum; an operator that no test has claimed by
    // now is an error.
    if (isBetween(op, EOpConvIntToBool, EOpConvBoolToInt)) return walkConvert(op);
    TARN_FAIL("false");
}

void SyntaxTreeWalker::walkAggregateExpression(const TIntermAggregatePtr& pAggregate) {
    TARN_CHECK(pAggregate, "pAggregate");
    const TOperator op = pAggregate->getOp();
    const TType& type = pAggregate->getType();
    const TIntermSequence& children = pAggregate->getSequence();
    // Calls and sampling get the whole node, because their methods need the arguments themselves
    // and not only their values.
    if (op == EOpFunctionCall) return walkFunctionCall(pAggregate);
    if (op == EOpSampleLinear) return walkSampleLinear(pAggregate);
    if (op == EOpSampleNearest) return walkSampleNearest(pAggregate);
    if (isIntrinsicOperator(op)) {
        // Sized in advance, since transform writes through the iterator and does not append.
        TarnVector<TIntermTypedPtr> operands(children.size());
        std::ranges::transform(children, operands.begin(), castNodeToTyped);
        return walkCallToIntrinsic(op, getVornikType(type), operands);
    }

    printOperator(op);
    printString("(");
    for (const TIntermNodePtr& pChild : children) {
        // Compares addresses to recognise the first child, which works because the loop variable
        // refers to the element itself.
        if (&pChild != children.data()) printString(", ");
        walkExpression(castNodeToTyped(pChild));
    }
    printString(")");

    // The arguments are already walked, so the constructors are told only the result type and how
    // many arguments there were. For float4(xy, 0.0, 1.0) with a two-component xy, that is a
    // float4 and 3; for float4(x) it is the same type and 1. The count need not match the number
    // of components.
    const auto nArguments = static_cast<unsigned>(children.size());
    if (op == EOpMul) return walkOpExpression(type, op);
    if (op == EOpOutCoord) return walkOutCoord(pAggregate);
    if (isBetween(op, EOpVectorEqual, EOpGreaterThanEqual) || isBetween(op, EOpMin, EOpClamp)) {
        return walkComponentwiseExpression(op, type);
    }
    if (isBetween(op, EOpConstructInt, EOpConstructFloat)) return walkConstructScalar(type);
    if (isBetween(op, EOpConstructFloat2, EOpConstructInt4)) return walkConstructVector(type, nArguments);
    if (isBetween(op, EOpConstructFloat2x2, EOpConstructFloat4x4)) return walkConstructMatrix(type, nArguments);
    if (op == EOpConstructRegion) return walkConstructRegion(type, nArguments);
    TARN_FAIL("false");
}

// Every operand is put in parentheses, even a single variable, so the transcript shows the
// grouping of the tree without regard to precedence.
void SyntaxTreeWalker::walkParenthesized(const TIntermTypedPtr& pExpression) {
    printString("(");
    walkExpression(pExpression);
    printString(")");
}

// Does nothing but print, so without the transcript it returns at once.
void SyntaxTreeWalker::walkConstantExpression(const TIntermConstantUnionPtr& pConstant) {
    if (!bDebugPrint_) return;
    printType(pConstant->getType());
    printString("(");
    const ConstUnionArray& values = *pConstant->getUnionArrayPointer();
    for (const constUnion& value : values) {
        if (&value != values.data()) printString(", ");
        printConstUnion(value);
    }
    printString(")");
}

void SyntaxTreeWalker::printType(const TType& type) const {
    if (!bDebugPrint_) return;
    std::cout << type.getBasicString() << type.getNominalSize();
    // Matrices are square, so one nominal size serves for both dimensions: a float matrix of size
    // 3 prints as "float3x3".
    if (type.isMatrix()) std::cout << 'x' << type.getNominalSize();
}

void SyntaxTreeWalker::printType(const Type& type) const {
    if (bDebugPrint_) std::cout << type;
}

void SyntaxTreeWalker::printString(std::string_view text) const {
    if (bDebugPrint_) std::cout << text;
}

void SyntaxTreeWalker::printOperator(TOperator op) const {
    if (!bDebugPrint_) return;
    const auto* pRow = std::ranges::find(kTranscriptTexts, op, &std::pair<TOperator, const char*>::first);
    std::cout << (pRow != std::end(kTranscriptTexts) ? pRow->second : "??");
}

void SyntaxTreeWalker::printLineBegin() const {
    // A negative indent must be cut to zero: converted to the unsigned length of a string, it
    // would become enormous and the constructor would throw.
    if (bDebugPrint_) std::cout << std::string(std::max(indent_, 0), ' ');
}

void SyntaxTreeWalker::printLine(std::string_view text) const {
    printLineBegin();
    printString(text);
    printNewLine();
}

void SyntaxTreeWalker::printNewLine() const {
    printString("\n");
}

void SyntaxTreeWalker::printConstUnion(const constUnion& value) const {
    if (!bDebugPrint_) return;
    switch (value.getType()) {
        case EbtFloat: std::cout << value.getFloat(); break;
        case EbtInt: std::cout << value.getInt(); break;
        case EbtBool: std::cout << value.getBool(); break;
        // A constant of another type prints a placeholder instead of failing, so the transcript
        // does not decide whether a walk succeeds.
        default: std::cout << "??";
    }
}

// The parameter is dereferenced only while the transcript is on, and must not be null then.
void SyntaxTreeWalker::printParameterData(const SharedPtr<ParameterData>& pParameter) const {
    if (bDebugPrint_) std::cout << pParameter->type() << ' ' << pParameter->name();
}

}  // namespace Tarn::DazedIdarodar
