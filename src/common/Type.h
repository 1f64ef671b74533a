#pragma once

#include <iosfwd>

#include "platform/core/Containers.h"

namespace Tarn::DazedIdarodar {

/// A value type of the kernel language, as hosts and back ends see it. The syntax tree has its own, `TType`.
class Type {
public:
    // clang-format off
    enum BasicType : int {
        BOOL, INT, FLOAT,
        BOOL2, BOOL3, BOOL4,
        INT2, INT3, INT4,
        FLOAT2, FLOAT3, FLOAT4,
        FLOAT2X2, FLOAT3X3, FLOAT4X4,
        IMAGE1, IMAGE2, IMAGE3, IMAGE4,
        REGION, UNKNOWN, VOID,
    };
    // clang-format on

    constexpr Type(BasicType basicType = VOID) : basicType_(basicType) {}
    constexpr Type(BasicType basicType, int arraySize) : basicType_(basicType), bArray_(true), arraySize_(arraySize) {}

    /// The type that `text` names; throws when it names none.
    static Type type(const TarnString& text);
    static bool isValidType(const TarnString& text);

    /// The scalar or vector of `size` components of the same kind as those of `base`.
    static BasicType getVectorType(BasicType base, int size);
    /// `FLOAT`, or the matrix of `size` columns. The components of `base` must be floats.
    static BasicType getMatrixType(BasicType base, int size);

    BasicType basicType() const { return basicType_; }
    bool isArray() const { return bArray_; }
    int arraySize() const;

    // These four describe one element, array or not.
    int nElements() const;
    int vectorDim() const;
    bool isAllowablePixelType() const { return basicType_ == FLOAT || isBetween(FLOAT2, FLOAT4); }
    /// `BOOL`, `INT` or `FLOAT` for scalars, vectors and matrices; `UNKNOWN` for everything else.
    BasicType componentType() const;

    bool isScalar() const { return !bArray_ && isBetween(BOOL, FLOAT); }
    bool isVector() const { return !bArray_ && isBetween(BOOL2, FLOAT4); }
    bool isMatrix() const { return !bArray_ && isBetween(FLOAT2X2, FLOAT4X4); }
    bool isImage() const { return !bArray_ && isBetween(IMAGE1, IMAGE4); }
    bool isRegion() const { return !bArray_ && basicType_ == REGION; }
    bool isScalarArray() const { return bArray_ && elementType().isScalar(); }
    bool isVectorArray() const { return bArray_ && elementType().isVector(); }
    bool isMatrixArray() const { return bArray_ && elementType().isMatrix(); }
    bool isImageArray() const { return bArray_ && elementType().isImage(); }
    bool isRegionArray() const { return bArray_ && elementType().isRegion(); }

    /// An array's element, or the component of a vector, a matrix or a region.
    Type elementType() const;
    Type columnType() const;
    int columnCount() const;

    friend bool operator==(const Type&, const Type&) = default;

private:
    bool isBetween(BasicType first, BasicType last) const { return first <= basicType_ && basicType_ <= last; }

    BasicType basicType_;
    bool bArray_ = false;
    int arraySize_ = 0;
};

/// One declared input or output of a general-purpose program.
struct ParameterNameType {
    TarnString name;
    Type type;
};

/// Reads a type's name, "pixel1" to "pixel4" included. Leaves `result` alone when there is no such type.
bool parseTypeName(std::string_view text, Type& result);

const char* typeName(Type::BasicType type);
std::ostream& operator<<(std::ostream& out, Type::BasicType type);
std::ostream& operator<<(std::ostream& out, const Type& type);

}  // namespace Tarn::DazedIdarodar
