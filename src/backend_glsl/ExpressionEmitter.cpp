/*
 * Turns the tree of an expression into GLSL text, which is appended to a shared code buffer as the
 * tree is walked from its root. `emitExpression` picks a method by the kind of node, and the
 * methods come back to it for their operands, mostly through `emitParenthesized`. Text can only be
 * added at the end, so each method settles the form of its output before it writes an operand.
 * Images and float arrays are not values here: a name stem with different suffixes leads to their
 * sampler and the variables that go with it, and a tree that compares or chooses them is refused
 * with an exception.
 */
#include "backend_glsl/ExpressionEmitter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "backend_glsl/BilinearSampling.h"
#include "backend_glsl/GLSLTypes.h"
#include "backend_glsl/IntegerConversion.h"
#include "backend_glsl/IntegerDivision.h"
#include "backend_glsl/InverseTrigonometry.h"
#include "backend_glsl/Power.h"
#include "backend_utils/BackEndTypeUtils.h"
#include "backend_utils/IntermediateUtils.h"
#include "common/NumberText.h"
#include "kernel/KernelInterface.h"
#include "parser/tree/Nodes.h"
#include "parser/tree/Traverser.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

/// Throws the refusal of an image or array that `node` takes as a value, unless it is fine.
void refuseAsValueUnless(bool bFine, const TIntermNode& node) {
    if (bFine) return;
    const int line = node.sourceLoc().line;
    throw BeyondLimitException(TarnString("GLSL cannot compare images or arrays, nor choose between them") +
                               (line == 0 ? "" : ": line " + toText(line) + " does"));
}

// One row of a table from operator to GLSL text. An operator may be in both tables with different
// texts: `EOpMul` is `*` between two operands but `matrixCompMult` as a call, and `EOpLessThan` is
// `<` or `lessThan`. The caller chooses the table by the kind of node.
struct Spelling {
    TOperator op;
    const char* text;
};

// clang-format off
constexpr Spelling kOperators[] = {
    {EOpNegative, "-"}, {EOpLogicalNot, "!"},
    {EOpPostIncrement, "++"}, {EOpPreIncrement, "++"}, {EOpPostDecrement, "--"}, {EOpPreDecrement, "--"},
    {EOpAdd, "+"}, {EOpSub, "-"}, {EOpMul, "*"}, {EOpDiv, "/"}, {EOpMod, "%"},
    {EOpVectorTimesScalar, "*"}, {EOpVectorTimesMatrix, "*"}, {EOpMatrixTimesVector, "*"},
    {EOpMatrixTimesScalar, "*"}, {EOpMatrixTimesMatrix, "*"},
    {EOpEqual, "=="}, {EOpNotEqual, "!="},
    {EOpLessThan, "<"}, {EOpGreaterThan, ">"}, {EOpLessThanEqual, "<="}, {EOpGreaterThanEqual, ">="},
    {EOpLogicalOr, "||"}, {EOpLogicalXor, "^^"}, {EOpLogicalAnd, "&&"},
    {EOpAssign, "="}, {EOpAddAssign, "+="}, {EOpSubAssign, "-="}, {EOpMulAssign, "*="}, {EOpDivAssign, "/="},
    {EOpVectorTimesMatrixAssign, "*="}, {EOpVectorTimesScalarAssign, "*="},
    {EOpMatrixTimesScalarAssign, "*="}, {EOpMatrixTimesMatrixAssign, "*="},
};

constexpr Spelling kFunctions[] = {
    {EOpRadians, "radians"}, {EOpDegrees, "degrees"}, {EOpSin, "sin"}, {EOpCos, "cos"}, {EOpTan, "tan"},
    {EOpAsin, kAsinFunction}, {EOpAcos, kAcosFunction}, {EOpAtan, kAtanFunction},
    {EOpPow, kPowFunction}, {EOpExp, "exp"}, {EOpLog, "log"}, {EOpExp2, "exp2"}, {EOpLog2, "log2"},
    {EOpSqrt, "sqrt"}, {EOpInverseSqrt, "inversesqrt"},
    {EOpAbs, "abs"}, {EOpSign, "sign"}, {EOpFloor, "floor"}, {EOpCeil, "ceil"}, {EOpFract, "fract"}, {EOpMod, "mod"},
    {EOpMin, "min"}, {EOpMax, "max"}, {EOpClamp, "clamp"}, {EOpMix, "mix"}, {EOpStep, "step"},
    {EOpSmoothStep, "smoothstep"},
    {EOpLength, "length"}, {EOpDistance, "distance"}, {EOpDot, "dot"}, {EOpCross, "cross"},
    {EOpNormalize, "normalize"}, {EOpMul, "matrixCompMult"},
    {EOpVectorEqual, "equal"}, {EOpVectorNotEqual, "notEqual"},
    {EOpLessThan, "lessThan"}, {EOpGreaterThan, "greaterThan"},
    {EOpLessThanEqual, "lessThanEqual"}, {EOpGreaterThanEqual, "greaterThanEqual"},
    {EOpAny, "any"}, {EOpAll, "all"}, {EOpVectorLogicalNot, "not"},
};
// clang-format on

template <std::size_t N>
const char* spell(const Spelling (&table)[N], TOperator op) {
    // The first row with the operator wins. An operator that has no row fails the check, so a new
    // one needs a row in the table that its kind of node looks in.
    const Spelling* pRow = std::ranges::find(table, op, &Spelling::op);
    TARN_CHECK(pRow != std::end(table), "false");
    return pRow->text;
}

/// The shortest text that reads back as the same float, with a decimal point, which GLSL needs before an exponent
/// that has none and to tell a float from an int. GLSL has no literals for the other values, but computes them. A
/// magnitude below the smallest normal float is written as a zero of its sign, which is how the CPU reads it.
TarnString floatLiteral(float value) {
    // The parentheses keep the division together wherever the literal lands, since a constant is
    // not always wrapped by its caller.
    if (std::isnan(value)) return "(0.0/0.0)";
    if (std::isinf(value)) return value > 0 ? "(1.0/0.0)" : "(-1.0/0.0)";
    if (std::fabs(value) < std::numeric_limits<float>::min()) value = std::copysign(0.0f, value);

    // The shortest form of a float takes at most 15 characters, as in `-1.17549435e-38`, so the
    // buffer cannot overflow. `to_chars` writes no terminator; the text ends at the pointer it
    // returns.
    char buffer[32];
    TarnString text(buffer, std::to_chars(buffer, std::end(buffer), value).ptr);
    // Without an `e`, `find` gives `npos` and the minimum turns that into the end of the text. So
    // `3` becomes `3.0`, `1e+10` becomes `1.0e+10`, and `1.5e-07` already has its point and stays.
    const std::size_t exponent = std::min(text.find('e'), text.size());
    if (text.find('.') == TarnString::npos) text.insert(exponent, ".0");
    return text;
}

/// GLSL has no literal for the smallest int: its digits alone are out of range.
TarnString intLiteral(int value) {
    // Gives `(-2147483647-1)`. Adding 1 first also keeps the arithmetic here within the range of
    // int.
    if (value == std::numeric_limits<int>::min()) return "(" + toText(value + 1) + "-1)";
    return toText(value);
}

// Images and float arrays are both read through a sampler, so they share the sampler suffix and
// the ban on use as a value.
bool isTexture(const TIntermTyped& value) {
    return value.isSampler() || isFloatArray(value.getType());
}

/// Whether "- x" after the expression's text would not apply to all of it.
bool bindsLoosely(const TIntermNode& node) {
    // In `(c)?(a):(b)-x` the subtraction would belong to the last arm alone, and in an assignment
    // to its right side. Other operators have their operands in parentheses already. A tuple needs
    // none either: its value is its last part, which is where the subtraction lands.
    const auto* pBinary = node.as<TIntermBinary>();
    return pBinary ? pBinary->isAssignment() : node.kind() == NodeKind::selection;
}

}  // namespace

// Writes the expression without adding parentheses round the whole; a caller that puts text next
// to it has to see to that. Statements are not accepted: a kind of node without a case here fails.
void ExpressionEmitter::emitExpression(const TIntermNode& node) {
    switch (node.kind()) {
        case NodeKind::constantUnion: return emitConstant(static_cast<const TIntermConstantUnion&>(node));
        case NodeKind::symbol: return emitSymbol(static_cast<const TIntermSymbol&>(node));
        case NodeKind::unary: return emitUnary(static_cast<const TIntermUnary&>(node));
        case NodeKind::binary: return emitBinary(static_cast<const TIntermBinary&>(node));
        case NodeKind::selection: return emitTernary(static_cast<const TIntermSelection&>(node));
        case NodeKind::aggregate: return emitAggregate(static_cast<const TIntermAggregate&>(node));
        default: TARN_FAIL("false");
    }
}

void ExpressionEmitter::emitParenthesized(const TIntermNode& node) {
    out_.append('(');
    emitExpression(node);
    out_.append(')');
}

void ExpressionEmitter::emitConstant(const TIntermConstantUnion& constant) {
    TARN_CHECK(!constant.isArray(), "!node->isArray()");
    const int nComponents = constant.getSize();
    // Only a constant of several components needs a constructor, as in `vec2(1.0, 2.0)`; a scalar
    // is the bare literal.
    if (nComponents > 1) out_.append(glslTypeName(constant.getType()), '(');
    for (int i = 0; i < nComponents; ++i) {
        if (i != 0) out_.append(", ");
        switch (const constUnion& value = constant.value(i); value.getType()) {
            case EbtFloat: out_.append(floatLiteral(value.getFloat())); break;
            case EbtInt: out_.append(intLiteral(value.getInt())); break;
            case EbtBool: out_.append(value.getBool() ? "true" : "false"); break;
            default: TARN_FAIL("false");
        }
    }
    if (nComponents > 1) out_.append(')');
}

void ExpressionEmitter::emitSymbol(const TIntermSymbol& symbol) {
    if (symbol.getQualifier() != EvqGlobalOutput) {
        return out_.append(names_.stem(symbol), isTexture(symbol) ? kSamplerSuffix : "");
    }
    // An output has no variable of its own: it is the element of `gl_FragData` at the index that
    // the kernel's interface holds under its name. The elements are `vec4`, so the swizzle cuts
    // them down to the output's components, for reading and for writing.
    const auto output = kernelInterface_.outputMap().find(symbol.getName());
    TARN_CHECK(output != kernelInterface_.outputMap().end(), "first != kernelInterface_.outputMap().end()");
    out_.append("gl_FragData[", static_cast<int>(output->second.index), ']', channelSwizzle(symbol.getNominalSize()));
}

void ExpressionEmitter::emitUnary(const TIntermUnary& unary) {
    const TOperator op = unary.getOp();
    const TIntermTyped& operand = *unary.getOperand();
    // These two are not computed from the operand but read from a variable named after the image.
    // The operand must therefore be a plain symbol, whose name is used and whose value is not.
    if (op == EOpPixelExtent || op == EOpPixelAspectRatio) {
        const auto* pSymbol = operand.as<TIntermSymbol>();
        TARN_CHECK(pSymbol, "pSymbol");
        return out_.append(names_.stem(*pSymbol), op == EOpPixelExtent ? kPixelExtentSuffix : kPixelAspectRatioSuffix);
    }
    // The table has the same `++` and `--` for both forms; only the place of the text tells them
    // apart, so the postfix form is written here, after its operand.
    if (op == EOpPostIncrement || op == EOpPostDecrement) {
        emitParenthesized(operand);
        return out_.append(spell(kOperators, op));
    }

    if (op == EOpConvFloatToInt) {
        // The one matrix that converts, a 2x2, gives its elements as a vector.
        out_.append(kIntFunction, '(');
        // The type name comes just before the operand's own parentheses, which makes a constructor
        // call such as `vec4(m)` inside the conversion. For other operands nothing is added.
        if (operand.isMatrix()) out_.append(glslTypeName(TType(EbtFloat, EvqTemporary, unary.getNominalSize())));
        emitParenthesized(operand);
        return out_.append(')');
    }
    // The test relies on the conversions standing next to each other in the enum. Each becomes a
    // constructor of the result type, as in `float(x)`. The conversion from float to int has
    // returned above and must stay ahead of this test, or it could end up as a plain constructor.
    if (EOpConvIntToBool <= op && op <= EOpConvBoolToInt) {
        out_.append(glslTypeName(unary.getType()));
    } else if (op == EOpNegative || op == EOpLogicalNot || unary.isIncrementOrDecrement()) {
        out_.append(spell(kOperators, op));
    } else {
        out_.append(spell(kFunctions, op));
    }
    // The parentheses are needed after a sign too: negating `-1.0` gives `-(-1.0)`, where `--1.0`
    // would read as a decrement.
    emitParenthesized(operand);
}

namespace {

// A selection counts by the type of its result, a binary node by either operand. Indexing a float
// array is exempt, because it yields an element. Calls are not looked at, so images may still be
// passed as arguments.
bool takesImagesAsValues(const TIntermNode& node) {
    if (const auto* pSelection = node.as<TIntermSelection>()) return isTexture(*pSelection);
    const auto* pBinary = node.as<TIntermBinary>();
    if (!pBinary || (pBinary->isIndex() && isFloatArray(pBinary->getLeft()->getType()))) return false;
    return isTexture(*pBinary->getLeft()) || isTexture(*pBinary->getRight());
}

}  // namespace

void refuseImagesAsValues(const TIntermNode& root) {
    const TIntermNode* pFound = nullptr;
    // The assignment stands behind `&&`, so the pointer is set only for a node that matches; being
    // non-null, it also makes the predicate true.
    anyNode(root, [&](const TIntermNode& node) { return takesImagesAsValues(node) && (pFound = &node); });
    if (pFound) refuseAsValueUnless(false, *pFound);
}

void ExpressionEmitter::emitBinary(const TIntermBinary& binary) {
    const TIntermTyped& left = *binary.getLeft();
    const TIntermTyped& right = *binary.getRight();
    // Has to come before the general index below: the array lives in a texture, and `[ ]` cannot
    // be applied to a sampler.
    if (binary.isIndex() && isFloatArray(left.getType())) return emitFloatArrayElement(left, right);
    refuseAsValueUnless(!takesImagesAsValues(binary), binary);
    const bool bDivides = binary.getOp() == EOpDiv || binary.getOp() == EOpDivAssign;
    // Integer division becomes a function call, whose name goes in front of the left operand, so
    // this is decided before anything is written. Float division goes on to the operator table.
    if (bDivides && binary.getBasicType() == EbtInt) return emitIntegerDivision(binary);

    emitParenthesized(left);
    if (binary.isIndex()) {
        out_.append('[');
        emitExpression(right);
        out_.append(']');
    } else if (binary.getOp() == EOpVectorSwizzle) {
        out_.append('.');
        for (const int component : swizzleComponents(binary)) {
            // Guards the lookup in the four letters below. Components 2 and 0 of `v` give
            // `(v).br`.
            TARN_CHECK(0 <= component && component < 4, "iConst < int( sizeof(componentIdentifers) / sizeof(char*))");
            out_.append("rgba"[component]);
        }
    } else {
        out_.append(spell(kOperators, binary.getOp()));
        emitParenthesized(right);
    }
}

// A scalar operand of a vector division is widened, so that one function of each size serves.
void ExpressionEmitter::emitIntegerDivision(const TIntermBinary& division) {
    // Both forms pass the left operand as the first argument. For `/=` no assignment is written,
    // so storing the quotient is left to the called function.
    out_.append(division.getOp() == EOpDivAssign ? kDivideAssignFunction : kDivideFunction, '(');
    for (const TIntermTyped* pOperand : {division.getLeft().get(), division.getRight().get()}) {
        if (pOperand == division.getRight().get()) out_.append(", ");
        // For a three-component vector divided by a scalar `b`, the second argument becomes
        // `ivec3(b)`; an operand that has the size of the result is passed as it is.
        if (pOperand->getNominalSize() != division.getNominalSize()) out_.append(glslTypeName(division.getType()));
        emitParenthesized(*pOperand);
    }
    out_.append(')');
}

// Element i lies at the centre of texel i.
void ExpressionEmitter::emitFloatArrayElement(const TIntermTyped& array, const TIntermTyped& index) {
    TARN_CHECK(!array.isMatrix() && (array.getSize() == 1 || array.getSize() == 4), "false");
    const TarnString& stem = textureStem(array);
    out_.append("texture1D(", stem, kSamplerSuffix, ", (float");
    emitParenthesized(index);
    // Scales the centre to a texture coordinate: with a delta of 1/8, element 3 is read at 3.5/8 =
    // 0.4375. The fetch gives four components, of which a scalar element takes the first.
    out_.append("+0.5)*", stem, kDeltaSuffix, array.getSize() == 1 ? ").r" : ").rgba");
}

void ExpressionEmitter::emitTernary(const TIntermSelection& selection) {
    // An `if` statement is the same kind of node, but may be void or lack an arm; only a selection
    // with a value and both arms can be written as `?:`.
    TARN_CHECK(selection.getBasicType() != EbtVoid, "node->getType().getBasicType() != EbtVoid");
    TARN_CHECK(selection.getTrueBlock(), "trueBlock != 0");
    TARN_CHECK(selection.getFalseBlock(), "falseBlock != 0");
    refuseAsValueUnless(!isTexture(selection), selection);
    emitParenthesized(*selection.getCondition());
    out_.append('?');
    emitParenthesized(*selection.getTrueBlock());
    out_.append(':');
    emitParenthesized(*selection.getFalseBlock());
}

void ExpressionEmitter::emitAggregate(const TIntermAggregate& aggregate) {
    switch (aggregate.getOp()) {
        // The bare list, without a name or parentheses, is GLSL's comma operator; the parentheses
        // come from whoever emitted the tuple as an operand.
        case EOpExpressionTuple: return emitArguments(aggregate);
        case EOpSampleLinear:
        case EOpSampleNearest: return emitSample(aggregate);
        case EOpOutCoord: return out_.append(kOutCoordVariable);
        case EOpFunctionCall: out_.append(names_.functionName(aggregate)); break;
        default:
            out_.append(aggregate.isConstructor() ? glslTypeName(aggregate.getType())
                                                  : spell(kFunctions, aggregate.getOp()));
    }
    out_.append('(');
    emitArguments(aggregate);
    out_.append(')');
}

// One argument of the language may become several in GLSL: a float array turns into two, an image
// into five, or six when the shader does the filtering. The parameters of the called function have
// to be declared with the same number and order.
void ExpressionEmitter::emitArguments(const TIntermAggregate& call) {
    for (const TIntermNodePtr& pArgument : call.getSequence()) {
        if (&pArgument != call.getSequence().data()) out_.append(", ");
        const TIntermTyped& argument = *pArgument->as<TIntermTyped>();
        if (argument.isSampler()) {
            emitImageArguments(argument, true);
        } else if (isFloatArray(argument.getType())) {
            const TarnString& stem = textureStem(argument);
            out_.append(stem, kSamplerSuffix, ", ", stem, kDeltaSuffix);
        } else {
            emitParenthesized(argument);
        }
    }
}

void ExpressionEmitter::emitImageArguments(const TIntermNode& image, bool bWithTexelSpace) {
    const TarnString& stem = textureStem(image);
    out_.append(stem, kSamplerSuffix, ", ", stem, kOffsetSuffix, ", ", stem, kDeltaSuffix);
    if (bWithTexelSpace) out_.append(", ", stem, kTexelSpaceSuffix, ", ", stem, kTexelSizeSuffix);
    // The extent is passed only when the shader filters, so the parameter lists of the called
    // functions depend on the same setting.
    if (filtering_ == FLOAT16_FILTERING_IN_SHADER) out_.append(", ", stem, kPixelExtentSuffix);
}

void ExpressionEmitter::emitSample(const TIntermAggregate& call) {
    const TIntermTyped& image = *call.getSequence()[0]->as<TIntermTyped>();
    const TIntermNode& position = *call.getSequence()[1];
    TARN_CHECK(image.isSampler(), "imageType.isSampler()");
    if (call.getOp() == EOpSampleLinear && filtering_ == FLOAT16_FILTERING_IN_SHADER) {
        // The number of channels ends the function's name, so there is one function for each size.
        // It takes the image's variables without the texel space, then the position.
        out_.append(kBilinearFunctionPrefix, image.getNominalSize(), '(');
        emitImageArguments(image, false);
        out_.append(", ");
        emitExpression(position);
        return out_.append(')');
    }

    const TarnString& stem = textureStem(image);
    if (call.getOp() == EOpSampleNearest) {
        // The texture unit would round its own way between two pixels; the pixel that the CPU takes is sampled at its
        // centre instead.
        const TarnString texelSpace = stem + kTexelSpaceSuffix;
        // The texel space scales by its `xy` and shifts by its `zw` to get from the position to
        // pixels. With scale 1, shift 0 and a texel size of 1/4, position 2.7 becomes 2 by
        // `floor`, then 2.5, and is sampled at 0.625.
        out_.append("texture2D(", stem, kSamplerSuffix, ", (floor(");
        emitParenthesized(position);
        out_.append('*', texelSpace, ".xy-", texelSpace, ".zw)+0.5)*", stem, kTexelSizeSuffix, ')',
                    channelSwizzle(image.getNominalSize()));
        return;
    }

    // The filter is the texture unit's.
    out_.append("texture2D(", stem, kSamplerSuffix, ", (");
    if (bindsLoosely(position)) {
        emitParenthesized(position);
    } else {
        emitExpression(position);
    }
    // Maps the position to a texture coordinate: 2.5 with offset 0.5 and delta 0.25 gives 0.5. The
    // position is written once here, as in the other two forms, so an effect inside it happens
    // once.
    out_.append('-', stem, kOffsetSuffix, ")*", stem, kDeltaSuffix, ')', channelSwizzle(image.getNominalSize()));
}

// Every use of an image or array by name comes through here. A `?:` between images gets the
// refusal that names its line, ahead of the check; anything else that is not a symbol fails the
// check.
const TarnString& ExpressionEmitter::textureStem(const TIntermNode& texture) const {
    refuseAsValueUnless(texture.kind() != NodeKind::selection, texture);
    const auto* pSymbol = texture.as<TIntermSymbol>();
    TARN_CHECK(pSymbol, "symbol != 0");
    return names_.stem(*pSymbol);
}

}  // namespace Tarn::DazedIdarodar
