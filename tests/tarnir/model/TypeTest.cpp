/*
 * Checks the IR's types, type sets, value ranges and constant payloads directly, without compiling
 * a kernel. Types are mostly built from their printed form through typeNamed and turned back into
 * text by printed, so equality can be tested against plain string comparison. The range test reads
 * its expected predicates from a table. The last test hands malformed arguments to factories and
 * accessors and compares the text of the resulting internal error.
 */
#include <limits>

#include "tarnir/Listings.h"
#include "tarnir/model/types/Range.h"
#include "tarnir/model/types/TypeSet.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(IRType, TypesAreEqualExactlyWhenTheirTextsAre) {
    std::vector<std::string> texts = {"void",         "region",      "imageRef",  "float-2-3", "float-3-2",
                                      "[0 x float]",  "[2 x float]", "[2 x int]", "{int}",     "{int, float}",
                                      "{float, int}", "float*",      "float**",   "float-2*",  "[2 x {int*}]*"};
    for (const std::string scalar : {"bool", "float", "int"}) texts.push_back(scalar);
    // The matrices added here are square, such as float-3-3. The first list supplies float-2-3 and
    // float-3-2, which catch a comparison that ignores the order of dimensions.
    for (const std::string n : {"1", "2", "3", "4", "5"}) {
        texts.insert(texts.end(), {"bool-" + n, "float-" + n, "int-" + n, "image-" + n, "float-" + n + "-" + n});
    }
    for (const std::string& left : texts) {
        const TypePtr pLeft = typeNamed(left);
        EXPECT_EQ(printed(*pLeft), left);
        EXPECT_EQ(pLeft->isAtomicFloat(), left == "float") << left;
        for (const std::string& right : texts) {
            // Both sides are dereferenced, so types are compared and not addresses. Every ordered
            // pair is visited, so {int, float} meets {float, int} both ways round.
            EXPECT_EQ(*pLeft == *typeNamed(right), left == right) << left << " and " << right;
            EXPECT_EQ(TypeSet(pLeft).contains(typeNamed(right)), left == right) << left << " and " << right;
        }
    }
}

TEST(IRType, RowsAndColumnsOfAMatrix) {
    // The first argument counts columns and the second rows, so a row has 3 components and a
    // column 2. A square matrix would not reveal a mix-up.
    const auto pMatrix = MatrixType::create(3, 2);
    EXPECT_EQ(printed(*pMatrix->rowType()), "float-3");
    EXPECT_EQ(printed(*pMatrix->columnType()), "float-2");
}

TEST(IRType, UnionKeepsOrderAndDropsEqualTypes) {
    TypeSet first(getFloatType());
    first.insert(typeNamed("int*"));
    TypeSet second(typeNamed("int*"));
    second.insert(getIntType());
    second.insert(getFloatType());
    std::ostringstream out;
    // The union starts with float and int* from the first set, then takes from the second what is
    // new. Of int*, int and float that is int alone.
    typeSetUnion(first, second).serialize(out, nullptr);
    EXPECT_EQ(out.str(), "{float, int*, int}");
}

TEST(IRRange, Predicates) {
    const auto wide = AtomicRange::createFloatRange(-kInfinity, kInfinity);
    const auto one = AtomicRange::createFloatRange(1, 1);
    // Infinite and fully constrained are not opposites: a vector with one unlimited and one fixed
    // channel is neither. One finite bound constrains an atomic range, as 0 to INT_MAX shows, and
    // equal bounds make it constant, even when both are infinity.
    const struct {
        RangePtr pRange;
        bool bInfinite, bConstrained, bConstant;
    } cases[] = {
        {AtomicRange::createIntRange(INT_MIN, INT_MAX), true, false, false},
        {AtomicRange::createIntRange(0, INT_MAX), false, true, false},
        {AtomicRange::createBoolRange(false, true), true, false, false},
        {AtomicRange::createFloatRange(kInfinity, kInfinity), false, true, true},
        {AtomicRange::createFloatRange(std::numeric_limits<float>::quiet_NaN(), kInfinity), false, true, false},
        {VectorRange::createUnconstrainedRange(getInt3Type()), true, false, false},
        {VectorRange::createConstrainedRange({wide, one}), false, false, false},
        {MatrixRange::createUnconstrainedRange(getFloat2x2Type()), true, false, false},
        {MatrixRange::createConstrainedRange({{one, one}, {one, one}}), false, true, true},
    };
    for (const auto& c : cases) {
        // The subtraction yields the index of the case, which works because c refers into the
        // array and is not a copy.
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(c.pRange->isInfinite(), c.bInfinite);
        EXPECT_EQ(c.pRange->isFullyConstrained(), c.bConstrained);
        EXPECT_EQ(c.pRange->isConstant(), c.bConstant);
    }
    // The first index picks the inner list and the second its entry: (1, 0) is the one place that
    // holds the narrow range.
    EXPECT_EQ(MatrixRange::createConstrainedRange({{wide, wide, wide}, {one, wide, wide}})->channelRange(1, 0), one);
}

TEST(IRType, MalformedTypesRangesAndPayloadsAreRefused) {
    const auto one = AtomicRange::createFloatRange(1, 1);
    // Some of the expected texts are messages and others the failed condition itself, so rewording
    // a check in the model means changing its text here.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[] { VectorType::create(PrimitiveType::Float, 0); }, "Vector dimension must be > 0"},
        {[] { VectorType::create(nullptr, 2); }, "Element type of vector type must be non-NULL"},
        {[] { MatrixType::create(2, 0); }, "rowCount > 0"},
        {[] { ArrayType::create(getVoidType(), 1); }, "Cannot have an array of voids"},
        {[] {
             StructType::create({getIntType(), getVoidType()});
         },
         "Fields cannot be voids"},
        {[] { AtomicRange::createIntRange(5, 4); }, "minInt <= maxInt"},
        {[] { MatrixRange::createUnconstrainedRange(nullptr); }, "pType"},
        {[&] {
             VectorRange::createConstrainedRange({one, AtomicRange::createIntRange(1, 1)});
         },
         "*pChannelType == *(channelRanges[i]->type())"},
        {[&] {
             VectorRange::createConstrainedRange({one, one})->channelRange(2);
         },
         "channel < vectorDim()"},
        {[&] {
             MatrixRange::createConstrainedRange({{one}, {one, one}});
         },
         "channelRanges[i].size() == rowDim"},
        {[] {
             VectorValue::create({AtomicValue::createInt(1), AtomicValue::createFloat(1)});
         },
         "Inconsistent types in initialization vector"},
        {[] { VectorValue::create(AtomicValue::createInt(1), 2)->getElement(2); }, "index < elements_.size()"},
        {[] {
             MatrixValue::create({{1, 2}, {1}});
         },
         "Row dimension in type and initializer vector inconsistent"},
        {[] { AtomicValue::createFloat(1)->getInt(); }, "pType_->isAtomicInt()"},
    };
    for (const auto& [action, text] : cases) EXPECT_EQ(internalErrorOf(action), text);
}

}  // namespace
}  // namespace Tarn::DazedIdarodar::ir
