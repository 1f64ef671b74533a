/*
 * Builds the names that compiled code and its runtime use for registers, and turns a TType into
 * the type of what a register holds. A name for an image is a fixed prefix followed by the image's
 * name, so deltaRegisterName for src gives _jex_delta_src. RegisterMap is keyed by such text, so
 * whoever adds a register and whoever looks it up must get the name from the same function.
 */
#include "backend_jex/RegInfo.h"

#include "common/TypeConverter.h"
#include "platform/core/Exceptions.h"
#include "tarnir/model/VKIRConstants.h"

namespace Tarn::DazedIdarodar {
namespace {

// Takes the place of an image's name, so a table is named by the same function as its entries, as
// in _jex_DOD_ImageRefMap.
constexpr char kEveryImage[] = "ImageRefMap";

}  // namespace

RegInfo::RegInfo(SM4OperandType regType, uint32_t startOffset, uint32_t numReg, const TType& type, uint32_t slotOffset)
    : mRegType(regType), mType(type), mStartOffset(startOffset), mNumReg(numReg), mSlotOffset(slotOffset) {
    // Four registers are enough for the columns of the largest matrix; an array alone may take
    // more.
    TARN_CHECK(mNumReg <= 4 || type.isArray(), "(mNumReg <= 4) || type.isArray()");
}

Type::BasicType toVornikBasicType(const TType& type) {
    TARN_CHECK(!type.isSampler(), "!type.isSampler()");
    TARN_CHECK(!type.isMatrix() || type.getBasicType() == EbtFloat, "bt == Tarn::DazedIdarodar::EbtFloat");
    return type.isRegion() ? Type::REGION : TypeConverter::getBasicType(type);
}

Type toVornikType(const TType& type) {
    return type.isArray() ? Type(toVornikBasicType(type), type.getArraySize()) : Type(toVornikBasicType(type));
}

TarnString pixelSizeRegisterName(std::string_view image) {
    return TarnString("_jex_pixelSize_").append(image);
}

TarnString deltaRegisterName(std::string_view image) {
    return TarnString("_jex_delta_").append(image);
}

TarnString offsetRegisterName(std::string_view image) {
    return TarnString("_jex_offset_").append(image);
}

TarnString dodRegisterName(std::string_view image) {
    return TarnString("_jex_DOD_").append(image);
}

TarnString pixelSizeImageRefMapName() {
    return pixelSizeRegisterName(kEveryImage);
}

TarnString deltaImageRefMapName() {
    return deltaRegisterName(kEveryImage);
}

TarnString offsetImageRefMapName() {
    return offsetRegisterName(kEveryImage);
}

TarnString dodImageRefMapName() {
    return dodRegisterName(kEveryImage);
}

TarnString outputImageName(std::string_view output) {
    return TarnString(ir::VKIRConstants::imagePrefix_).append(output);
}

TarnString asInputRegisterName(std::string_view dependent) {
    return TarnString("_jex_AsInput_").append(dependent);
}

TarnString inDestIntRectRegisterName() {
    return "_jex_inDestIntRect";
}

TarnString inTexCoordRegisterName() {
    return "_inTexCoord";
}

}  // namespace Tarn::DazedIdarodar
