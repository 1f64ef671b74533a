#include <gtest/gtest.h>

#include <cmath>
#include <locale>

#include "common/ConstUnion.h"
#include "common/ErrorWarningInfo.h"
#include "common/LegalOperations.h"
#include "common/TypeConverter.h"
#include "support/Expect.h"

namespace Tarn::DazedIdarodar {
namespace {

using Test::internalErrorOf;
using Test::printed;

TType vectorOf(TBasicType type, int size) {
    return TType(type, EvqTemporary, size);
}

TType matrixOf(int size) {
    return TType(EbtFloat, EvqTemporary, size, true);
}

TType imageOf(int channels) {
    TType type = vectorOf(EbtFloat, channels);
    type.setSampler(true);
    return type;
}

TType arrayOf(TType type, int size) {
    type.setArraySize(size);
    return type;
}

TEST(Type, NamesReadBackAndQueriesRefuseWhatHasNoAnswer) {
    for (int code = Type::BOOL; code <= Type::REGION; ++code) {
        const Type type = static_cast<Type::BasicType>(code);
        EXPECT_EQ(Type::type(printed(type).c_str()), type);
    }
    EXPECT_EQ(Type::type("pixel3"), Type::FLOAT3);
    EXPECT_EQ(printed(Type(Type::FLOAT, 4)), "float[4]");
    EXPECT_NE(Type(Type::FLOAT, 1), Type::FLOAT);
    EXPECT_EQ(Type(Type::FLOAT3X3, 2).columnType(), Type::FLOAT3);
    EXPECT_EQ(Type::getVectorType(Type::FLOAT3X3, 2), Type::FLOAT2);

    EXPECT_EQ(internalErrorOf([] { Type::type("void"); }), "succeeded");
    EXPECT_EQ(internalErrorOf([] { Type(Type::FLOAT3X3, 2).columnCount(); }), "isMatrix()");
    EXPECT_EQ(internalErrorOf([] { Type(Type::IMAGE2).nElements(); }), "false");
    EXPECT_EQ(internalErrorOf([] { Type::getMatrixType(Type::INT, 2); }), "false");
}

TEST(Type, NumbersPrintWithoutTheStreamsLocale) {
    struct Thousands : std::numpunct<char> {
        Thousands() : numpunct(/*refs=*/1) {}
        std::string do_grouping() const override { return "\3"; }
    } thousands;
    std::ostringstream out;
    out.imbue(std::locale(out.getloc(), &thousands));
    out << Type(Type::FLOAT, 4000) << ErrorWarningInfo(0, 1234, "", Error);
    EXPECT_EQ(out.str(), "float[4000](0:1234) ERROR: ");
}

TEST(TType, AssignmentSharesWhatACloneCopies) {
    TType type(TarnString("point")), other;
    type.setFieldName("corner");
    type.setArrayInformationType(&other);
    other = type;
    const SharedPtr<TType> pClone = type.clone();
    EXPECT_EQ(&other.getTypeName(), &type.getTypeName());
    EXPECT_NE(&pClone->getTypeName(), &type.getTypeName());
    EXPECT_EQ(pClone->getFieldName(), "corner");
    EXPECT_EQ(pClone->getArrayInformationType(), nullptr);
}

TEST(TType, MangledNamesSizesAndValueTypes) {
    const struct {
        TType type;
        const char* mangled;
        int objectSize;
        std::string valueTypeOrError;
    } kCases[] = {
        {TType(EbtFloat), "f1;", 1, "float"},
        {vectorOf(EbtBool, 2), "vb2;", 2, "bool2"},
        {arrayOf(matrixOf(3), 2), "mf3[2];", 18, "float3x3[2]"},
        {imageOf(4), "sf4;", 4, "!t.isSampler()"},
        {TType(EbtInt, EvqConst, 2, true), "mi2;", 4, "bt == EbtFloat"},
        {TType(EbtRegion), "r1;", 1, "false"},
        {TType(EbtImageRef), "1;", 1, "false"},
    };
    for (const auto& [type, mangled, objectSize, valueTypeOrError] : kCases) {
        EXPECT_EQ(type.getMangledName(), mangled);
        EXPECT_EQ(type.getObjectSize(), objectSize) << mangled;
        std::string converted;
        const std::string error = internalErrorOf([&] { converted = printed(TypeConverter::getType(type)); });
        EXPECT_EQ(converted.empty() ? error : converted, valueTypeOrError);
    }
}

TEST(ConstUnion, ComparesByTag) {
    EXPECT_FALSE(constUnion(3) == constUnion(3.0f));
    EXPECT_FALSE(constUnion(NAN) == constUnion(NAN));
    EXPECT_TRUE(constUnion(0.0f) == constUnion(-0.0f));
    EXPECT_TRUE(constUnion(-1) < constUnion(1));
    EXPECT_TRUE(constUnion(-1.0f) > constUnion(-2.0f));
    EXPECT_FALSE(constUnion(true) > constUnion(false));
}

TEST(LegalOperations, AdmitsExactlyTheLanguagesOperations) {
    std::vector<TType> types = {TType(EbtRegion), TType(EbtImageRef), TType(EbtVoid), arrayOf(TType(EbtFloat), 2)};
    for (int size = 1; size <= 4; ++size) {
        types.insert(types.end(),
                     {vectorOf(EbtFloat, size), vectorOf(EbtInt, size), vectorOf(EbtBool, size), imageOf(size)});
        if (size > 1) types.push_back(matrixOf(size));
    }

    int unary = 0, binary = 0, ignored = 0;
    for (int code = 0; code <= EOpArrayLength; ++code) {
        const auto op = static_cast<TOperator>(code);
        if (isLegalUnaryOperation(op, TType(EbtVoid))) {
            ++ignored;
            continue;
        }
        for (const TType& left : types) {
            unary += isLegalUnaryOperation(op, left);
            for (const TType& right : types) binary += isLegalBinaryOperation(op, left, right);
        }
    }
    EXPECT_EQ(unary, 67);
    EXPECT_EQ(binary, 295);
    EXPECT_EQ(ignored, 48);

    EXPECT_TRUE(isLegalBinaryOperation(EOpMulAssign, vectorOf(EbtFloat, 2), matrixOf(2)));
    EXPECT_FALSE(isLegalBinaryOperation(EOpMulAssign, matrixOf(2), vectorOf(EbtFloat, 2)));
    EXPECT_FALSE(isLegalBinaryOperation(EOpAddAssign, TType(EbtFloat), vectorOf(EbtFloat, 2)));
    EXPECT_FALSE(isLegalBinaryOperation(EOpAdd, TType(EbtFloat), TType(EbtInt)));
}

}  // namespace
}  // namespace Tarn::DazedIdarodar
