/*
 * Runs SyntaxTreeBuilder on small hand-made operands and checks the nodes it returns, the
 * constants it folds and the messages it records. The fixture gives each test one Diagnostics that
 * the builder writes to, so messages pile up in order within a test and the expectations compare
 * the whole list. Many refusals show only as a null node, while others also leave a message. The
 * tests therefore check both the returned pointer and the list.
 */
#include <gmock/gmock.h>

#include <cfloat>
#include <climits>

#include "parser/tree/SyntaxTreeBuilder.h"
#include "support/Kernels.h"

namespace Tarn::DazedIdarodar {
namespace {

using testing::ElementsAre;

const TType kFloat(EbtFloat);
const TType kFloat2(EbtFloat, EvqTemporary, 2);
const TType kFloat3(EbtFloat, EvqTemporary, 3);
const TType kFloat2x2(EbtFloat, EvqTemporary, 2, true);
const TType kInt(EbtInt);
const TType kBool(EbtBool);

// The builder takes `diagnostics` at construction, so `diagnostics` must stay declared before it.
class Builder : public testing::Test {
protected:
    // Symbols made here share the id 1 and the name "v"; only type and line differ. The line is
    // the number that a message about the node starts with, so tests pass distinct lines to tell
    // the sources apart.
    TIntermTypedPtr variable(const TType& type, int line = 1) { return builder.addSymbol(1, "v", type, {0, line}); }

    Diagnostics diagnostics;
    SyntaxTreeBuilder builder{diagnostics};
};

TEST_F(Builder, TypesOperatorsByTheShapesOfTheirOperands) {
    const struct {
        TType left;
        TOperator op;
        TType right;
        TOperator promoted;  // EOpNull: refused
        // Refused rows leave this at its default, which is never compared because the check below
        // passes as soon as the node is null.
        TType type = {};
    } kCases[] = {
        {kFloat2, EOpMul, kFloat2x2, EOpVectorTimesMatrix, kFloat2},
        {kFloat2x2, EOpMul, kFloat2, EOpMatrixTimesVector, kFloat2},
        {kFloat2x2, EOpMul, kFloat2x2, EOpMatrixTimesMatrix, kFloat2x2},
        {kFloat, EOpMul, kFloat2x2, EOpMatrixTimesScalar, kFloat2x2},
        {kFloat, EOpMul, kFloat3, EOpVectorTimesScalar, kFloat3},
        {kFloat3, EOpMul, kFloat3, EOpMul, kFloat3},
        {kFloat, EOpSub, kFloat2x2, EOpSub, kFloat2x2},
        {kFloat3, EOpNotEqual, kFloat3, EOpNotEqual, kBool},
        {kBool, EOpLogicalXor, kBool, EOpLogicalXor, kBool},
        {kFloat2, EOpAddAssign, kFloat, EOpAddAssign, kFloat2},
        {kFloat3, EOpMulAssign, kFloat, EOpVectorTimesScalarAssign, kFloat3},
        {kFloat2, EOpMulAssign, kFloat2x2, EOpVectorTimesMatrixAssign, kFloat2},
        {kFloat2x2, EOpMulAssign, kFloat, EOpMatrixTimesScalarAssign, kFloat2x2},
        {kFloat2x2, EOpMulAssign, kFloat2x2, EOpMatrixTimesMatrixAssign, kFloat2x2},
        {kFloat3, EOpMul, kFloat2x2, EOpNull},
        {kFloat2, EOpAdd, kFloat2x2, EOpNull},
        {kFloat3, EOpLessThan, kFloat3, EOpNull},
        {kInt, EOpAdd, kFloat, EOpNull},
        {kFloat2, EOpAssign, kFloat, EOpNull},
        {kFloat, EOpAddAssign, kFloat2, EOpNull},
        {kFloat2x2, EOpMulAssign, kFloat2, EOpNull},
    };
    for (const auto& [left, op, right, promoted, type] : kCases) {
        SCOPED_TRACE(left.getCompleteString() + " " + operatorName(op) + " " + right.getCompleteString());
        // This relies on the order of TOperator: the assigning operators used here stand at or
        // after EOpAssign and the plain ones before it. An assigning operator placed earlier would
        // go to addBinaryMath.
        const auto add = op >= EOpAssign ? &SyntaxTreeBuilder::addAssign : &SyntaxTreeBuilder::addBinaryMath;
        const auto pNode = castNodeToBinary((builder.*add)(op, variable(left), variable(right), {}));
        // A refused operator comes back as null and is read as EOpNull. A scalar times a 2x2
        // matrix, for example, must come back as EOpMatrixTimesScalar although the scalar stands
        // on the left.
        EXPECT_EQ(pNode ? pNode->getOp() : EOpNull, promoted);
        EXPECT_TRUE(!pNode || pNode->getType() == type);
        // Hosts reach the rules without the table of legal operations; only ordering vectors needs that table.
        if (op == EOpLessThan) continue;
        // The node is made by hand with the type float, so promote() has to work out operator and
        // type from the operands alone and must agree with the builder on whether they fit.
        EXPECT_EQ(TIntermBinary::create(op, kFloat, variable(left), variable(right))->promote(), pNode != nullptr);
    }
    // None of the refused rows adds a message, so a caller learns of them only from the null
    // result.
    EXPECT_TRUE(diagnostics.empty());
}

TEST_F(Builder, ConvertsImagesToImageRefsAndToNothingElse) {
    TType image(EbtFloat, EvqGlobalInput, 4);
    image.setSampler(true);
    const auto pTest =
        castNodeToBinary(builder.addBinaryMath(EOpEqual, variable(image), variable(TType(EbtImageRef)), {}));
    ASSERT_TRUE(pTest);
    // The image on the left gets wrapped in a conversion because the other operand is an image
    // reference.
    EXPECT_EQ(castNodeToUnary(pTest->getLeft())->getOp(), EOpConvSamplerToImageRef);

    EXPECT_FALSE(builder.addAssign(EOpAssign, variable(image), variable(image), {}));
    EXPECT_FALSE(builder.addUnaryMath(EOpConstructInt, variable(image, 4), {}));
    EXPECT_FALSE(builder.addUnaryMath(EOpConstructRegion, variable(image, 5), {}));
    EXPECT_THAT(Tarn::Test::errorsOf(diagnostics), ElementsAre("4: Bad promotion node", "5: Bad promotion node"));
}

TEST_F(Builder, ReportsDivisionByZeroAndFoldsToTheLargestValue) {
    // Only the dividend carries a line; divisor and operator have an empty location. The line in
    // the message therefore comes from the left operand.
    const auto divide = [&](auto dividend, auto divisor, int line) {
        const auto pLeft = builder.addConstant(constUnion(dividend), {0, line});
        const auto pRight = builder.addConstant(constUnion(divisor), {});
        return castNodeToConstantUnion(builder.addBinaryMath(EOpDiv, pLeft, pRight, {}))->value();
    };
    EXPECT_EQ(divide(1, 0, 3).getInt(), INT_MAX);
    // The negative zero counts as zero too, and the result is the largest finite float instead of
    // an infinity.
    EXPECT_EQ(divide(-1.0f, -0.0f, 4).getFloat(), FLT_MAX);
    EXPECT_THAT(Tarn::Test::errorsOf(diagnostics), ElementsAre("3: Divide by zero error during constant folding",
                                                               "4: Divide by zero error during constant folding"));
}

// No operator of the language makes a remainder of ints, so only a direct call folds one.
TEST_F(Builder, FoldsARemainderOfIntsThatTruncatesAndNeverTraps) {
    const TType kInt4(EbtInt, EvqTemporary, 4);
    const auto constant = [](const TType& type, std::vector<int> values, int line = 0) {
        // The array gets its length from the type, so `values` must not hold more entries than the
        // type has components.
        ConstUnionArrayPtr pValues = createConstUnionArray(type.getObjectSize());
        std::ranges::transform(values, pValues->begin(), [](int value) { return constUnion(value); });
        const TIntermConstantUnionPtr pConstant = TIntermConstantUnion::create(std::move(pValues), type);
        pConstant->setSourceLoc({0, line});
        return pConstant;
    };
    const auto valuesOf = [](const TIntermTypedPtr& pNode) {
        std::vector<int> values;
        for (const constUnion& value : *castNodeToConstantUnion(pNode)->getUnionArrayPointer()) {
            values.push_back(value.getInt());
        }
        return values;
    };

    // The remainder takes the sign of the dividend: 7 % 2 = 1, -7 % 2 = -1, 7 % -2 = 1. INT_MIN %
    // -1 must give 0 without being computed directly, since that expression is undefined in C++
    // and traps on x86.
    const auto pRemainders =
        constant(kInt4, {7, -7, 7, INT_MIN})->fold(EOpMod, constant(kInt4, {2, 2, -2, -1}).get(), diagnostics);
    EXPECT_THAT(valuesOf(pRemainders), ElementsAre(1, -1, 1, 0));
    EXPECT_EQ(pRemainders->getType(), kInt4);
    // A scalar dividend is spread over the four divisors: -9 % 4 = -1, -9 % -4 = -1, -9 % 9 = 0,
    // and -9 % INT_MIN leaves -9.
    EXPECT_THAT(valuesOf(constant(kInt, {-9})->fold(EOpMod, constant(kInt4, {4, -4, 9, INT_MIN}).get(), diagnostics)),
                ElementsAre(-1, -1, 0, -9));
    EXPECT_TRUE(diagnostics.empty());

    const TType kInt2(EbtInt, EvqTemporary, 2);
    // A zero divisor gives -1 in each component and one message per component, hence two equal
    // messages for a vector of two.
    EXPECT_THAT(valuesOf(constant(kInt2, {5, INT_MIN}, 3)->fold(EOpMod, constant(kInt, {0}).get(), diagnostics)),
                ElementsAre(-1, -1));
    EXPECT_THAT(Tarn::Test::errorsOf(diagnostics), ElementsAre("3: Divide by zero error during constant folding",
                                                               "3: Divide by zero error during constant folding"));

    const auto pFloat = builder.addConstant(constUnion(7.0f), {});
    // Folding floats with this operator yields null and no message, so the count stays at two.
    EXPECT_FALSE(castNodeToConstantUnion(pFloat)->fold(EOpMod, castNodeToConstantUnion(pFloat).get(), diagnostics));
    EXPECT_EQ(diagnostics.size(), 2u);
}

TEST_F(Builder, ChoosesAtOnceOnlyWhatIsKnown) {
    const auto pFalse = builder.addConstant(constUnion(false), {});
    const auto pOne = builder.addConstant(constUnion(1), {});
    const auto pTwo = builder.addConstant(constUnion(2), {});
    // The condition picks the missing false case, so there is no node to return.
    EXPECT_FALSE(builder.addSelection(pFalse, {pOne, nullptr}, {}));
    EXPECT_EQ(builder.addSelection(pFalse, pOne, pTwo, {}), pTwo);
    // Both cases are constants, but the condition is not known, so the result must not count as a
    // constant.
    EXPECT_EQ(builder.addSelection(variable(kBool), pOne, pTwo, {})->getQualifier(), EvqTemporary);
    EXPECT_FALSE(builder.addSelection(variable(kBool), pOne, variable(kFloat), {}));

    TType array = kFloat;
    array.setArraySize(2);
    // Arrays are refused even though the condition is known, so this check comes before the
    // choice. The earlier int and float mismatch left no message.
    EXPECT_FALSE(builder.addSelection(pFalse, variable(array), variable(array), {0, 6}));
    EXPECT_THAT(Tarn::Test::errorsOf(diagnostics), ElementsAre("6: Cannot use arrays in selection operator"));
}

TEST_F(Builder, GrowsListsInPlaceAndWrapsEverythingElse) {
    const TIntermNodePtr pA = variable(kFloat, 3);
    const TIntermNodePtr pB = variable(kFloat, 4);
    EXPECT_FALSE(builder.growAggregate(nullptr, nullptr, {}));

    const auto pList = builder.makeAggregate(pA, {});
    // A list without an operator is extended and returned itself; giving it an operator also
    // changes it in place.
    EXPECT_EQ(builder.growAggregate(pList, pB, {}), pList);
    EXPECT_EQ(builder.setAggregateOperator(pList, EOpMin, {}), pList);
    EXPECT_THAT(pList->getSequence(), ElementsAre(pA, pB));
    // The list was made with an empty location and took the line of its first node.
    EXPECT_EQ(pList->sourceLoc().line, 3);

    // Now that the list carries EOpMin it counts as a finished expression, so growing it or
    // setting another operator puts it inside a new aggregate and leaves it unchanged.
    EXPECT_THAT(builder.growAggregate(pList, pA, {})->getSequence(), ElementsAre(pList, pA));
    EXPECT_THAT(builder.setAggregateOperator(pList, EOpFunctionCall, {})->getSequence(), ElementsAre(pList));
    EXPECT_EQ(pList->getOp(), EOpMin);
}

TEST_F(Builder, RefusesToEvaluateAConstructorOfAComputedValue) {
    const auto pNegation = builder.addUnaryMath(EOpNegative, variable(kFloat), {0, 2});
    const auto pCall = builder.setAggregateOperator(pNegation, EOpConstructFloat2, {});
    EXPECT_TRUE(evaluateConstantConstructor(builder, pCall, createConstUnionArray(2), kFloat2));
    EXPECT_THAT(Tarn::Test::errorsOf(diagnostics),
                ElementsAre("2: 'constructor' : assigning non-constant to '2-component vector of float'"));
}

}  // namespace
}  // namespace Tarn::DazedIdarodar
