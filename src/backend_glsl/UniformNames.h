#pragma once

#include <utility>

#include "common/TType.h"

// The contract between the shader's text and the runtime that feeds it.

namespace Tarn::DazedIdarodar {

/// Every function, flag, uniform and variable that the back end adds to the shader begins with this, and no name of the
/// kernel's is left to begin with it, so that a name added later cannot collide with one of the kernel's.
inline constexpr char kHelperPrefix[] = "_Tarn_";

/// The output's offset in pixels, which moves the centre of a pixel of the output from the output's origin to its own.
inline constexpr char kOutOffsetUniform[] = "_Tarn_OutOffset";
/// The world-space size of one output pixel, by which that centre is scaled into world space.
inline constexpr char kOutPixelExtentUniform[] = "_Tarn_OutPixelExtent";
/// The centre of the pixel in world space, as `outCoord()` gives it.
inline constexpr char kOutCoordVariable[] = "_Tarn_OutCoord";

/// The flag of a loop that has ended by itself. A pixel whose loop the driver stopped is discarded.
inline constexpr char kLoopEndedFlag[] = "_Tarn_Ended";

// An image or a float array is several uniforms, each named by the variable's stem and one of these.
inline constexpr char kSamplerSuffix[] = "_sampler";
inline constexpr char kOffsetSuffix[] = "_offset";  ///< The world-space position of the texture's origin.
inline constexpr char kDeltaSuffix[] = "_delta";    ///< The scale from world space, or an index, to the texture's.
inline constexpr char kPixelExtentSuffix[] = "_pixelExtent";
/// From world space to the texture's pixels as the CPU goes: the scale in xy, the texture's offset in pixels in zw.
inline constexpr char kTexelSpaceSuffix[] = "_texelSpace";
/// The size of one of the texture's pixels in its own coordinates, where the whole texture is 1 by 1.
inline constexpr char kTexelSizeSuffix[] = "_texelSize";
inline constexpr char kPixelAspectRatioSuffix[] = "_pixelAspectRatio";

/// The stem of each global variable that the shader mentions, by its qualifier and its name in the kernel. The stem is
/// that name, unless it would collide with something.
using GlobalStems = TarnMap<std::pair<TQualifier, TarnString>, TarnString>;

}  // namespace Tarn::DazedIdarodar
