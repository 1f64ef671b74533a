#include "tarnir/model/types/Type.h"

#include <algorithm>

#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

constexpr std::size_t kLargestStandardSize = 4;

/// The bit of a family's member, given the bit and the size of its smallest one; zero outside the family.
std::uint32_t bitForSize(std::uint32_t firstBit, std::size_t firstSize, std::size_t size) {
    return size >= firstSize && size <= kLargestStandardSize ? firstBit << (size - firstSize) : 0;
}

bool haveEqualTargets(const TypePtr& pLeft, const TypePtr& pRight) {
    return *pLeft == *pRight;
}

}  // namespace

bool Type::hasSameStructure(const Type& other) const {
    if (kind_ != other.kind_) return false;
    if (const auto* pVector = as<VectorType>(this)) {
        const auto* pOther = as<VectorType>(&other);
        return pVector->vectorDim() == pOther->vectorDim() && *pVector->elementType() == *pOther->elementType();
    }
    if (const auto* pMatrix = as<MatrixType>(this)) {
        const auto* pOther = as<MatrixType>(&other);
        return pMatrix->columnDim() == pOther->columnDim() && pMatrix->rowDim() == pOther->rowDim();
    }
    if (const auto* pArray = as<ArrayType>(this)) {
        const auto* pOther = as<ArrayType>(&other);
        return pArray->arrayDim() == pOther->arrayDim() && *pArray->elementType() == *pOther->elementType();
    }
    if (const auto* pStruct = as<StructType>(this)) {
        return std::ranges::equal(pStruct->fields(), as<StructType>(&other)->fields(), haveEqualTargets);
    }
    if (const auto* pPointer = as<PointerType>(this)) {
        return *pPointer->targetType() == *as<PointerType>(&other)->targetType();
    }
    if (const auto* pImage = as<ImageType>(this)) {
        return pImage->channelCount() == as<ImageType>(&other)->channelCount();
    }
    if (const auto* pAtomic = as<AtomicType>(this)) {
        return pAtomic->primitiveType() == as<AtomicType>(&other)->primitiveType();
    }
    return true;
}

AtomicType::AtomicType(PrimitiveType primitiveType)
    : Type(kKind, bitOf(primitiveType)), primitiveType_(primitiveType) {}

std::uint32_t AtomicType::bitOf(PrimitiveType primitiveType) {
    switch (primitiveType) {
        case Bool: return kBoolBit;
        case Float: return kFloatBit;
        case Int: return kIntBit;
    }
    return 0;
}

AtomicTypePtr AtomicType::create(PrimitiveType primitiveType) {
    return makeShared<AtomicType>(primitiveType);
}

VectorType::VectorType(const AtomicTypePtr& pElementType, std::size_t dimension)
    : Type(kKind, bitForSize(pElementType->standardBit() << 1, 2, dimension)),
      pElementType_(pElementType),
      dimension_(dimension) {}

SharedPtr<VectorType> VectorType::create(const AtomicTypePtr& pElementType, std::size_t dimension) {
    TARN_CHECK(dimension > 0, "Vector dimension must be > 0");
    TARN_CHECK(pElementType, "Element type of vector type must be non-NULL");
    return makeShared<VectorType>(pElementType, dimension);
}

SharedPtr<VectorType> VectorType::create(PrimitiveType primitiveType, std::size_t dimension) {
    return create(AtomicType::create(primitiveType), dimension);
}

MatrixType::MatrixType(std::size_t columnCount, std::size_t rowCount)
    : Type(kKind, columnCount == rowCount ? bitForSize(kFloat2x2Bit, 2, columnCount) : 0),
      columnCount_(columnCount),
      rowCount_(rowCount) {}

SharedPtr<MatrixType> MatrixType::create(std::size_t columnCount, std::size_t rowCount) {
    TARN_CHECK(columnCount > 0, "columnCount > 0");
    TARN_CHECK(rowCount > 0, "rowCount > 0");
    return makeShared<MatrixType>(columnCount, rowCount);
}

AtomicTypePtr MatrixType::elementType() const {
    return AtomicType::create(PrimitiveType::Float);
}

SharedPtr<VectorType> MatrixType::rowType() const {
    return VectorType::create(elementType(), columnCount_);
}

SharedPtr<VectorType> MatrixType::columnType() const {
    return VectorType::create(elementType(), rowCount_);
}

SharedPtr<ArrayType> ArrayType::create(const TypePtr& pElementType, std::size_t arrayDim) {
    TARN_CHECK(pElementType, "Element type of array type must be non-NULL");
    TARN_CHECK(!pElementType->isVoid(), "Cannot have an array of voids");
    return makeShared<ArrayType>(pElementType, arrayDim);
}

SharedPtr<StructType> StructType::create(const TypeVector& fields) {
    TARN_CHECK(!fields.empty(), "Empty structures not permitted");
    for (const TypePtr& pField : fields) TARN_CHECK(pField && !pField->isVoid(), "Fields cannot be voids");
    return makeShared<StructType>(fields);
}

SharedPtr<PointerType> PointerType::create(const TypePtr& pTargetType) {
    TARN_CHECK(pTargetType, "Non-NULL target type required for PointerType construction");
    return makeShared<PointerType>(pTargetType);
}

ImageType::ImageType(std::size_t channelCount)
    : Type(kKind, bitForSize(kImage1Bit, 1, channelCount)), channelCount_(channelCount) {}

SharedPtr<ImageType> ImageType::create(std::size_t channelCount) {
    TARN_CHECK(channelCount > 0, "channelCount must be > 0");
    return makeShared<ImageType>(channelCount);
}

SharedPtr<ImageRefType> ImageRefType::create() {
    return makeShared<ImageRefType>();
}

SharedPtr<RegionType> RegionType::create() {
    return makeShared<RegionType>();
}

SharedPtr<VoidType> VoidType::create() {
    return makeShared<VoidType>();
}

}  // namespace Tarn::DazedIdarodar::ir
