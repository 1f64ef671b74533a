/*
 * Converts types in both directions by treating the element first and the array size last.
 * getTType() goes through treeElementType(), and getVornikType() through languageElementType(),
 * its counterpart. An image is the special case: the tree has it as a float sampler whose nominal
 * size is the channel count.
 */
#include "backend_utils/BackEndTypeUtils.h"

#include "parser/tree/Nodes.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::BackEndTypeUtils {
namespace {

TBasicType treeComponentType(const Type& type) {
    switch (type.componentType()) {
        case Type::BOOL: return EbtBool;
        case Type::INT: return EbtInt;
        case Type::FLOAT: return EbtFloat;
        default: TARN_FAIL("false");
    }
}

// Void, region, matrix and image are sorted out first, so that treeComponentType() gets only
// scalars and vectors.
TType treeElementType(const Type& element) {
    if (element.basicType() == Type::VOID) return TType(EbtVoid);
    if (element.isRegion()) return TType(EbtRegion);
    if (element.isMatrix()) return TType(EbtFloat, EvqTemporary, element.columnCount(), true);
    if (!element.isImage()) return TType(treeComponentType(element), EvqTemporary, element.vectorDim());

    // IMAGE1 gives size 1 and the third image type size 3, which needs the image types to be
    // consecutive in the enum. languageElementType() relies on the same order.
    TType image(EbtFloat, EvqTemporary, element.basicType() - Type::IMAGE1 + 1);
    image.setSampler(true);
    return image;
}

Type::BasicType scalarType(TBasicType type) {
    switch (type) {
        case EbtVoid: return Type::VOID;
        case EbtFloat: return Type::FLOAT;
        case EbtInt:
        // This step cannot be undone: getTType() turns INT into EbtInt, never back into
        // EbtImageRef.
        case EbtImageRef: return Type::INT;
        case EbtBool: return Type::BOOL;
        case EbtRegion: return Type::REGION;
        default: TARN_FAIL("false");
    }
}

Type::BasicType languageElementType(const TType& type) {
    const Type::BasicType scalar = scalarType(type.getBasicType());
    const int size = type.getNominalSize();
    if (type.isMatrix()) return Type::getMatrixType(scalar, size);
    if (!type.isSampler()) return size > 1 ? Type::getVectorType(scalar, size) : scalar;

    // A size outside 1 to 4 would make the cast below yield a type that is no image.
    TARN_CHECK(1 <= size && size <= 4, "false");
    return static_cast<Type::BasicType>(Type::IMAGE1 + size - 1);
}

}  // namespace

TType getTType(const Type& type) {
    // The range check depends on the enum's order from BOOL to VOID.
    TARN_CHECK(type.basicType() >= Type::BOOL && type.basicType() <= Type::VOID && !type.isImageArray(), "false");
    // Passing only the basic type builds the element without its array size, which is set
    // afterwards.
    TType result = treeElementType(type.basicType());
    if (type.isArray()) result.setArraySize(type.arraySize());
    return result;
}

Type getVornikType(const TType& type) {
    const Type::BasicType element = languageElementType(type);
    return type.isArray() ? Type(element, type.getArraySize()) : Type(element);
}

Type getVornikType(const TIntermSymbolPtr& pSymbol) {
    return getVornikType(pSymbol->getType());
}

// A scalar is its own element type. Matrices and images fail the check.
Type getElementType(const Type& type) {
    TARN_CHECK(type.isScalar() || type.isVector() || type.isRegion(), "false");
    return type.isScalar() ? type : type.elementType();
}

ParameterData::ParameterQualifier getParameterDataQualifier(const TType& type) {
    switch (type.getQualifier()) {
        case EvqOut: return ParameterData::QUALIFIER_OUT;
        case EvqInOut: return ParameterData::QUALIFIER_INOUT;
        // Whatever is neither out nor inout counts as input, the temporaries from getTType()
        // included.
        default: return ParameterData::QUALIFIER_IN;
    }
}

}  // namespace Tarn::DazedIdarodar::BackEndTypeUtils
