#pragma once

#include "JexShaderCompiler/sm4/SM4Operand.h"
#include "common/TType.h"
#include "common/Type.h"

// The contract between compiled code and its runtime: which register holds what, by name.

namespace Tarn::DazedIdarodar {

using D3D10ShaderInstruction::SM4OperandType;

/// Where one value lives. A matrix takes a register for each column, an array one for each element.
struct RegInfo {
    RegInfo(SM4OperandType regType, uint32_t startOffset, uint32_t numReg, const TType& type, uint32_t slotOffset = 0);

    SM4OperandType mRegType;
    TType mType;
    uint32_t mStartOffset;  ///< The first register; the slot of a constant; the number of an array or an image.
    uint32_t mNumReg;
    uint32_t mSlotOffset;  ///< A constant's first register within its slot.
    bool mRead = false;    ///< The code reads it, so no run may start without a value for it.
};

using RegisterMap = TarnMap<TarnString, RegInfo>;

/// The language's type of what a register holds.
Type::BasicType toVornikBasicType(const TType& type);
Type toVornikType(const TType& type);

// What the runtime supplies about each image. A position times the delta, less the offset, is a position in the image's
// pixels. Only per-frame functions know domains of definition.
TarnString pixelSizeRegisterName(std::string_view image);
TarnString deltaRegisterName(std::string_view image);
TarnString offsetRegisterName(std::string_view image);
TarnString dodRegisterName(std::string_view image);

// The tables that those are entries of. They are in image order, so that an image reference can serve as the index.
TarnString pixelSizeImageRefMapName();
TarnString deltaImageRefMapName();
TarnString offsetImageRefMapName();
TarnString dodImageRefMapName();

/// The name under which the tables know the output. An input goes by its own.
TarnString outputImageName(std::string_view output);
/// A dependent's value as a region function receives it.
TarnString asInputRegisterName(std::string_view dependent);

/// The rectangle of a per-pixel run, in whole pixels: x0, y0, x1, y1.
TarnString inDestIntRectRegisterName();
/// The position of a row's first pixels.
TarnString inTexCoordRegisterName();
/// Ends the name of a region function's result.
inline constexpr char returnValueSuffix[] = "_rval";

}  // namespace Tarn::DazedIdarodar
