/*
 * Translates types between the front end and the IR, and between images and their pixels.
 * Everything coming from the front end passes through one switch on the basic type, with arrays
 * and written parameters wrapped around its result. The way back covers fewer types: scalars,
 * vectors and images of one to four channels.
 */
#include "tarnir/build/TypeUtils.h"

#include "backend_utils/BackEndTypeUtils.h"
#include "backend_utils/ParameterData.h"
#include "platform/core/Exceptions.h"
#include "tarnir/model/types/StandardTypes.h"

namespace Tarn::DazedIdarodar::ir::TypeUtils {
namespace {

using FrontEndType = DazedIdarodar::Type;

TypePtr typeOf(FrontEndType::BasicType basicType) {
    switch (basicType) {
        case FrontEndType::BOOL: return getBoolType();
        case FrontEndType::INT: return getIntType();
        case FrontEndType::FLOAT: return getFloatType();
        case FrontEndType::BOOL2: return getBool2Type();
        case FrontEndType::BOOL3: return getBool3Type();
        case FrontEndType::BOOL4: return getBool4Type();
        case FrontEndType::INT2: return getInt2Type();
        case FrontEndType::INT3: return getInt3Type();
        case FrontEndType::INT4: return getInt4Type();
        case FrontEndType::FLOAT2: return getFloat2Type();
        case FrontEndType::FLOAT3: return getFloat3Type();
        case FrontEndType::FLOAT4: return getFloat4Type();
        case FrontEndType::FLOAT2X2: return getFloat2x2Type();
        case FrontEndType::FLOAT3X3: return getFloat3x3Type();
        case FrontEndType::FLOAT4X4: return getFloat4x4Type();
        case FrontEndType::IMAGE1: return getImage1Type();
        case FrontEndType::IMAGE2: return getImage2Type();
        case FrontEndType::IMAGE3: return getImage3Type();
        case FrontEndType::IMAGE4: return getImage4Type();
        case FrontEndType::REGION: return getRegionType();
        case FrontEndType::VOID: return getVoidType();
        // A basic type without a counterpart above is an error and not a null result, so callers
        // need not test for one.
        default: TARN_FAIL("false");
    }
}

FrontEndType::BasicType basicTypeOf(const AtomicType& type) {
    switch (type.primitiveType()) {
        case PrimitiveType::Bool: return FrontEndType::BOOL;
        case PrimitiveType::Float: return FrontEndType::FLOAT;
        case PrimitiveType::Int: return FrontEndType::INT;
    }
    // Reached only when the value is none of the enumerators handled above.
    TARN_FAIL("Primitive type enum corruption suspected");
}

}  // namespace

TypePtr getType(const FrontEndType& type) {
    const TypePtr pElementType = typeOf(type.basicType());
    // The basic type describes one element; the array is wrapped around it.
    return type.isArray() ? ArrayType::create(pElementType, type.arraySize()) : pElementType;
}

TypePtr getType(const TType& type) {
    // Goes through the front-end type, so both overloads share one mapping.
    return getType(getVornikType(type));
}

TypePtr getParameterType(const ParameterData& parameter) {
    const TypePtr pType = getType(parameter.type());
    const bool bWritten = parameter.qualifier() == ParameterData::QUALIFIER_OUT ||
                          parameter.qualifier() == ParameterData::QUALIFIER_INOUT;
    // A parameter that the function writes is passed by pointer: an inout float3 becomes a pointer
    // to float3, while one that is only read stays a float3. Images keep their own type whatever
    // the qualifier.
    return bWritten && !pType->isImage() ? PointerType::create(pType) : pType;
}

TypePtr getPixelType(const SharedPtr<ImageType>& pImageType) {
    // A single channel is a plain float, not a vector of length one; three channels give a float3.
    if (pImageType->channelCount() == 1) return getFloatType();
    return VectorType::create(getFloatType(), pImageType->channelCount());
}

// The reverse of `getPixelType`: float4 gives a four-channel image and float the one-channel
// image. Failure takes two forms: a vector of another element type fails the check, while any
// other unsuitable type, such as int, returns null, which the caller must handle.
SharedPtr<ImageType> getImageType(const TypePtr& pPixelType) {
    TARN_CHECK(pPixelType, "pPixelType");
    if (const auto* pVector = as<VectorType>(pPixelType)) {
        TARN_CHECK(pVector->elementType()->isAtomicFloat(),
                   "pPixelVectorType && pPixelVectorType->elementType()->isAtomicFloat()");
        return ImageType::create(pVector->vectorDim());
    }
    return pPixelType->isAtomicFloat() ? getImage1Type() : nullptr;
}

FrontEndType getFrontEndType(const TypePtr& pType) {
    if (const auto* pAtomic = as<AtomicType>(pType)) return basicTypeOf(*pAtomic);
    if (const auto* pVector = as<VectorType>(pType))
        return FrontEndType::getVectorType(basicTypeOf(*pVector->elementType()),
                                           static_cast<int>(pVector->vectorDim()));

    constexpr FrontEndType::BasicType kImages[] = {FrontEndType::IMAGE1, FrontEndType::IMAGE2, FrontEndType::IMAGE3,
                                                   FrontEndType::IMAGE4};
    const auto* pImage = as<ImageType>(pType);
    // Refuses whatever is neither scalar, vector nor image, matrices included, and keeps the index
    // below within the array.
    TARN_CHECK(pImage && pImage->channelCount() - 1 < std::size(kImages), "Untranslatable type encountered");
    // The array starts at one channel, hence the offset: three channels read index 2, `IMAGE3`.
    return kImages[pImage->channelCount() - 1];
}

}  // namespace Tarn::DazedIdarodar::ir::TypeUtils
