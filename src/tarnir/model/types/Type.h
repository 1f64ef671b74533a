#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnir/model/Forward.h"

namespace Tarn::DazedIdarodar::ir {

/// Base of the IR's types. Types are immutable and compare by structure, never by identity.
class Type {
public:
    enum class Kind : std::uint8_t { Atomic, Vector, Matrix, Array, Struct, Pointer, Image, ImageRef, Region, Void };

    virtual ~Type() = default;

    Kind kind() const { return kind_; }

    bool isArray() const { return kind_ == Kind::Array; }
    bool isAtomic() const { return kind_ == Kind::Atomic; }
    bool isAtomicBool() const { return standardBit_ == kBoolBit; }
    bool isAtomicFloat() const { return standardBit_ == kFloatBit; }
    bool isAtomicInt() const { return standardBit_ == kIntBit; }
    bool isImage() const { return kind_ == Kind::Image; }
    bool isImageRef() const { return kind_ == Kind::ImageRef; }
    bool isMatrix() const { return kind_ == Kind::Matrix; }
    bool isPointer() const { return kind_ == Kind::Pointer; }
    bool isRegion() const { return kind_ == Kind::Region; }
    bool isStruct() const { return kind_ == Kind::Struct; }
    bool isVector() const { return kind_ == Kind::Vector; }
    bool isVoid() const { return kind_ == Kind::Void; }

    /// Each standard type (StandardTypes.h) has a bit of its own, which makes comparisons and set membership one
    /// instruction. Zero for every other type.
    std::uint32_t standardBit() const { return standardBit_; }

    bool operator==(const Type& other) const {
        return standardBit_ == other.standardBit_ && (standardBit_ != 0 || hasSameStructure(other));
    }

    void serialize(std::ostream& out, const SerializationContextPtr& pContext) const;

protected:
    // Larger members of a family take the bits that follow: vectors those after their scalar.
    static constexpr std::uint32_t kBoolBit = 1u << 0;
    static constexpr std::uint32_t kFloatBit = 1u << 4;
    static constexpr std::uint32_t kIntBit = 1u << 8;
    static constexpr std::uint32_t kFloat2x2Bit = 1u << 12;
    static constexpr std::uint32_t kImage1Bit = 1u << 15;
    static constexpr std::uint32_t kImageRefBit = 1u << 19;
    static constexpr std::uint32_t kRegionBit = 1u << 20;
    static constexpr std::uint32_t kVoidBit = 1u << 21;

    explicit Type(Kind kind, std::uint32_t standardBit = 0) : standardBit_(standardBit), kind_(kind) {}

private:
    bool hasSameStructure(const Type& other) const;

    std::uint32_t standardBit_;
    Kind kind_;
};

std::ostream& operator<<(std::ostream& out, const Type& type);

class AtomicType : public Type {
public:
    static constexpr Kind kKind = Kind::Atomic;

    enum class PrimitiveType : std::int32_t { Bool, Float, Int };
    using enum PrimitiveType;

    static AtomicTypePtr create(PrimitiveType primitiveType);

    PrimitiveType primitiveType() const { return primitiveType_; }

private:
    friend struct Tarn::Construct;
    explicit AtomicType(PrimitiveType primitiveType);

    static std::uint32_t bitOf(PrimitiveType primitiveType);

    PrimitiveType primitiveType_;
};

using PrimitiveType = AtomicType::PrimitiveType;

class VectorType : public Type {
public:
    static constexpr Kind kKind = Kind::Vector;

    static SharedPtr<VectorType> create(const AtomicTypePtr& pElementType, std::size_t dimension);
    static SharedPtr<VectorType> create(PrimitiveType primitiveType, std::size_t dimension);

    const AtomicTypePtr& elementType() const { return pElementType_; }
    std::size_t vectorDim() const { return dimension_; }

private:
    friend struct Tarn::Construct;
    VectorType(const AtomicTypePtr& pElementType, std::size_t dimension);

    AtomicTypePtr pElementType_;
    std::size_t dimension_;
};

/// A matrix of floats.
class MatrixType : public Type {
public:
    static constexpr Kind kKind = Kind::Matrix;

    static SharedPtr<MatrixType> create(std::size_t columnCount, std::size_t rowCount);

    std::size_t columnDim() const { return columnCount_; }
    std::size_t rowDim() const { return rowCount_; }
    AtomicTypePtr elementType() const;
    SharedPtr<VectorType> rowType() const;
    SharedPtr<VectorType> columnType() const;

private:
    friend struct Tarn::Construct;
    MatrixType(std::size_t columnCount, std::size_t rowCount);

    std::size_t columnCount_;
    std::size_t rowCount_;
};

class ArrayType : public Type {
public:
    static constexpr Kind kKind = Kind::Array;

    /// An `arrayDim` of 0 makes an array without a fixed size.
    static SharedPtr<ArrayType> create(const TypePtr& pElementType, std::size_t arrayDim);

    const TypePtr& elementType() const { return pElementType_; }
    std::size_t arrayDim() const { return arrayDim_; }
    bool hasFixedSize() const { return arrayDim_ > 0; }

private:
    friend struct Tarn::Construct;
    ArrayType(const TypePtr& pElementType, std::size_t arrayDim)
        : Type(kKind), pElementType_(pElementType), arrayDim_(arrayDim) {}

    TypePtr pElementType_;
    std::size_t arrayDim_;
};

/// A list of unnamed fields.
class StructType : public Type {
public:
    static constexpr Kind kKind = Kind::Struct;

    static SharedPtr<StructType> create(const TypeVector& fields);

    const TypeVector& fields() const { return fields_; }
    std::size_t numFields() const { return fields_.size(); }
    auto beginFields() const { return fields_.begin(); }
    auto endFields() const { return fields_.end(); }

private:
    friend struct Tarn::Construct;
    explicit StructType(const TypeVector& fields) : Type(kKind), fields_(fields) {}

    TypeVector fields_;
};

class PointerType : public Type {
public:
    static constexpr Kind kKind = Kind::Pointer;

    static SharedPtr<PointerType> create(const TypePtr& pTargetType);

    const TypePtr& targetType() const { return pTargetType_; }

private:
    friend struct Tarn::Construct;
    explicit PointerType(const TypePtr& pTargetType) : Type(kKind), pTargetType_(pTargetType) {}

    TypePtr pTargetType_;
};

class ImageType : public Type {
public:
    static constexpr Kind kKind = Kind::Image;

    static SharedPtr<ImageType> create(std::size_t channelCount);

    std::size_t channelCount() const { return channelCount_; }

private:
    friend struct Tarn::Construct;
    explicit ImageType(std::size_t channelCount);

    std::size_t channelCount_;
};

class ImageRefType : public Type {
public:
    static constexpr Kind kKind = Kind::ImageRef;

    static SharedPtr<ImageRefType> create();

private:
    friend struct Tarn::Construct;
    ImageRefType() : Type(kKind, kImageRefBit) {}
};

class RegionType : public Type {
public:
    static constexpr Kind kKind = Kind::Region;

    static SharedPtr<RegionType> create();

private:
    friend struct Tarn::Construct;
    RegionType() : Type(kKind, kRegionBit) {}
};

class VoidType : public Type {
public:
    static constexpr Kind kKind = Kind::Void;

    static SharedPtr<VoidType> create();

private:
    friend struct Tarn::Construct;
    VoidType() : Type(kKind, kVoidBit) {}
};

}  // namespace Tarn::DazedIdarodar::ir
