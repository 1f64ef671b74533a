#include "common/Type.h"

#include <ostream>

#include "common/NumberText.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

using enum Type::BasicType;

constexpr int kUncountable = -1;

struct Row {
    const char* name;
    Type::BasicType component;
    int elements;
    const char* pixelName = nullptr;
};

constexpr Row kRows[] = {
    {"bool", BOOL, 1},
    {"int", INT, 1},
    {"float", FLOAT, 1, "pixel1"},
    {"bool2", BOOL, 2},
    {"bool3", BOOL, 3},
    {"bool4", BOOL, 4},
    {"int2", INT, 2},
    {"int3", INT, 3},
    {"int4", INT, 4},
    {"float2", FLOAT, 2, "pixel2"},
    {"float3", FLOAT, 3, "pixel3"},
    {"float4", FLOAT, 4, "pixel4"},
    {"float2x2", FLOAT, 4},
    {"float3x3", FLOAT, 9},
    {"float4x4", FLOAT, 16},
    {"image1", UNKNOWN, kUncountable},
    {"image2", UNKNOWN, kUncountable},
    {"image3", UNKNOWN, kUncountable},
    {"image4", UNKNOWN, kUncountable},
    {"region", UNKNOWN, 1},
    {"unknown", UNKNOWN, kUncountable},
    {"void", UNKNOWN, 0},
};
static_assert(std::size(kRows) == VOID + 1);

const Row& rowOf(Type::BasicType type) {
    TARN_CHECK(BOOL <= type && type <= VOID, "false");
    return kRows[type];
}

/// Every run of vectors or matrices starts at size 2.
Type::BasicType withSize(Type::BasicType scalar, Type::BasicType ofSizeTwo, int size) {
    TARN_CHECK(1 <= size && size <= 4, "false");
    return size == 1 ? scalar : static_cast<Type::BasicType>(ofSizeTwo + size - 2);
}

}  // namespace

Type Type::type(const TarnString& text) {
    Type result;
    TARN_CHECK(parseTypeName(text, result), "succeeded");
    return result;
}

bool Type::isValidType(const TarnString& text) {
    Type ignored;
    return parseTypeName(text, ignored);
}

Type::BasicType Type::getVectorType(BasicType base, int size) {
    switch (rowOf(base).component) {
        case BOOL: return withSize(BOOL, BOOL2, size);
        case INT: return withSize(INT, INT2, size);
        case FLOAT: return withSize(FLOAT, FLOAT2, size);
        default: TARN_FAIL("false");
    }
}

Type::BasicType Type::getMatrixType(BasicType base, int size) {
    TARN_CHECK(rowOf(base).component == FLOAT, "false");
    return withSize(FLOAT, FLOAT2X2, size);
}

int Type::arraySize() const {
    TARN_CHECK(isArray(), "isArray()");
    return arraySize_;
}

int Type::nElements() const {
    const int elements = rowOf(basicType_).elements;
    TARN_CHECK(elements != kUncountable, "false");
    return elements;
}

int Type::vectorDim() const {
    return isBetween(BOOL2, FLOAT4) ? nElements() : 1;
}

Type::BasicType Type::componentType() const {
    return rowOf(basicType_).component;
}

Type Type::elementType() const {
    if (isArray()) return basicType_;
    TARN_CHECK(isVector() || isRegion() || isMatrix(), "isVector() || isRegion() || isMatrix() || isArray()");
    return isRegion() ? FLOAT : componentType();
}

Type Type::columnType() const {
    TARN_CHECK(isMatrix() || isMatrixArray(), "isMatrix() || isMatrixArray()");
    return getVectorType(FLOAT, Type(basicType_).columnCount());
}

int Type::columnCount() const {
    TARN_CHECK(isMatrix(), "isMatrix()");
    return basicType_ - FLOAT2X2 + 2;
}

bool parseTypeName(std::string_view text, Type& result) {
    for (int type = BOOL; type <= REGION; ++type) {
        const Row& row = kRows[type];
        if (text == row.name || (row.pixelName && text == row.pixelName)) {
            result = static_cast<Type::BasicType>(type);
            return true;
        }
    }
    return false;
}

const char* typeName(Type::BasicType type) {
    return rowOf(type).name;
}

std::ostream& operator<<(std::ostream& out, Type::BasicType type) {
    return out << typeName(type);
}

std::ostream& operator<<(std::ostream& out, const Type& type) {
    out << type.basicType();
    return type.isArray() ? out << '[' << toText(type.arraySize()) << ']' : out;
}

}  // namespace Tarn::DazedIdarodar
