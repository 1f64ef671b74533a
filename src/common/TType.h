#pragma once

#include <algorithm>
#include <iosfwd>

#include "common/TSourceLoc.h"
#include "platform/core/Containers.h"
#include "platform/core/Pointers.h"

namespace Tarn::DazedIdarodar {

/// An image has no basic type of its own: it is `EbtFloat` with the sampler flag, and its channels as its size.
enum TBasicType : int { EbtVoid, EbtFloat, EbtInt, EbtBool, EbtStruct, EbtRegion, EbtImageRef, EbtAddress };

enum TQualifier : int {
    EvqTemporary,
    EvqGlobal,
    EvqConst,
    EvqAttribute,
    EvqVarying,
    EvqUnusedVarying,
    EvqUniform,
    // A kernel's interface.
    EvqGlobalParameter,
    EvqGlobalDependent,
    EvqGlobalInput,
    EvqGlobalOutput,
    // A function's parameters.
    EvqIn,
    EvqOut,
    EvqInOut,
    EvqConstParameter,
    // The fixed variables of a shader.
    EvqPosition,
    EvqPointSize,
    EvqClipVertex,
    EvqFace,
    EvqFragCoord,
    EvqFragColor,
    EvqFragDepth,
};

const char* getQualifierString(TQualifier qualifier);
/// Writes the enumerator's name.
std::ostream& operator<<(std::ostream& out, TBasicType type);

class TType;

/// A type as the grammar collects it. Trivial, so that it can lie on the parser's stack.
struct TPublicType {
    TBasicType type;
    TQualifier qualifier;
    int size;
    bool matrix;
    bool array;
    bool sampler;
    int arraySize;
    TType* userDef;
    TSourceLoc loc;
};

/// The type that every node, symbol and function parameter of the syntax tree carries.
class TType {
public:
    TType() = default;
    explicit TType(TBasicType type, TQualifier qualifier = EvqTemporary, int size = 1, bool bMatrix = false,
                   bool bArray = false)
        : type_(type), qualifier_(qualifier), size_(size), bMatrix_(bMatrix), bArray_(bArray) {}
    explicit TType(const TarnString& structureName);
    explicit TType(const TPublicType& type);

    /// Unlike assignment, shares no name with `other` and drops the link to its array information.
    void copyType(const TType& other);
    SharedPtr<TType> clone() const;

    TBasicType getBasicType() const { return type_; }
    TQualifier getQualifier() const { return qualifier_; }
    /// The components of a vector, the columns of a matrix or the channels of an image.
    int getNominalSize() const { return size_; }
    /// The components of one element.
    int getInstanceSize() const { return bMatrix_ ? size_ * size_ : size_; }
    /// The components of the whole object.
    int getObjectSize() const;

    bool isMatrix() const { return bMatrix_; }
    bool isArray() const { return bArray_; }
    /// Also true of arrays of vectors and of images with several channels.
    bool isVector() const { return size_ > 1 && !bMatrix_; }
    bool isSampler() const { return bSampler_; }
    bool isRegion() const { return type_ == EbtRegion; }

    void setType(TBasicType type, int size, bool bMatrix);
    void setType(TBasicType type, int size, bool bMatrix, bool bArray, int arraySize);
    void changeQualifier(TQualifier qualifier) { qualifier_ = qualifier; }
    void setSampler(bool bSampler) { bSampler_ = bSampler; }

    int getArraySize() const { return arraySize_; }
    /// Also makes the type an array.
    void setArraySize(int size);
    int getMaxArraySize() const { return maxArraySize_; }
    void setMaxArraySize(int size) { maxArraySize_ = size; }
    void clearArrayness();
    TType* getArrayInformationType() const { return pArrayInformationType_; }
    void setArrayInformationType(TType* pType) { pArrayInformationType_ = pType; }

    const TarnString& getTypeName() const;
    void setTypeName(const TarnString& name);
    const TarnString& getFieldName() const;
    void setFieldName(const TarnString& name);

    /// The type's code in function signatures. It is built on first use and no setter changes it afterwards.
    const TarnString& getMangledName() const;
    void buildMangledName(TarnString& out) const;

    static const char* getBasicString(TBasicType type);
    const char* getBasicString() const { return getBasicString(type_); }
    const char* getQualifierString() const { return DazedIdarodar::getQualifierString(qualifier_); }
    /// As messages and tree dumps spell it, such as "const 3X3 matrix of float".
    TarnString getCompleteString() const;

    bool sameElementType(const TType& other) const {
        return type_ == other.type_ && size_ == other.size_ && bMatrix_ == other.bMatrix_;
    }
    /// Qualifiers and names do not count.
    bool operator==(const TType& other) const {
        return sameElementType(other) && bSampler_ == other.bSampler_ && bArray_ == other.bArray_ &&
               (!bArray_ || arraySize_ == other.arraySize_);
    }

private:
    TBasicType type_ : 6 = EbtVoid;
    TQualifier qualifier_ : 7 = EvqTemporary;
    int size_ : 8 = 1;
    bool bMatrix_ : 1 = false;
    bool bArray_ : 1 = false;
    bool bSampler_ : 1 = false;
    int arraySize_ = 0;
    int maxArraySize_ = 0;
    TType* pArrayInformationType_ = nullptr;
    SharedPtr<const TarnString> pFieldName_;
    mutable SharedPtr<const TarnString> pMangledName_;
    SharedPtr<const TarnString> pTypeName_;
};

}  // namespace Tarn::DazedIdarodar
