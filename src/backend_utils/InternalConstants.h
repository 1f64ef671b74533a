#pragma once

/// Names of the variables that the analyses add behind the source's back.
namespace Tarn::DazedIdarodar::InternalConstants {

/// The out parameter that carries an entry point's vector, matrix or region result.
inline constexpr char returnParameterName_[] = "_ReturnValue";

inline constexpr char neededChangedRegionParameterName_[] = "_Region";
inline constexpr char neededChangedInputIndexParameterName_[] = "_InputIndex";
inline constexpr char neededChangedGeneratedInputDODParameterName_[] = "_InputDOD";
inline constexpr char pixelSizesParameterName_[] = "_pixelSizesForImages";
inline constexpr char inputImagesParameterName_[] = "_inputImages";
inline constexpr char outImageParameterName_[] = "_OutImage";
inline constexpr char outCoordName_[] = "_OutCoord";

/// Carries a pixel from one fused kernel to the next. Each further fusion adds a suffix.
inline constexpr char connectingVariableName_[] = "_concatenateVar";

}  // namespace Tarn::DazedIdarodar::InternalConstants
