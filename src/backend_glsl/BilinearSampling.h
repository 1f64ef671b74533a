#pragma once

namespace Tarn::DazedIdarodar {

class GLSLCodeBuffer;

/// The number of channels completes the name.
inline constexpr char kBilinearFunctionPrefix[] = "_Tarn_SampleLinear";

/// Writes the functions, one for each number of channels, that blend four nearest-filtered texels.
void emitBilinearSamplingFunctions(GLSLCodeBuffer& out);

}  // namespace Tarn::DazedIdarodar
