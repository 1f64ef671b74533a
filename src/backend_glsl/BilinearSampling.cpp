/*
 * Generates GLSL source text that does bilinear filtering in the shader itself, with four texture
 * reads and three mixes per sample. The emitted functions differ only in their name's digit, their
 * value type and the swizzle that cuts each read down to that type.
 */
#include "backend_glsl/BilinearSampling.h"

#include "backend_glsl/GLSLCodeBuffer.h"
#include "backend_glsl/GLSLTypes.h"

namespace Tarn::DazedIdarodar {
namespace {

// The texel and the weights come from one expression. Two that round differently would, at a pixel's centre, pair one
// texel with the other's weight.
constexpr char kFindTexels[] =
    "    vec2 coordsInPixelSpace = coordsInWorldSpace / s_pixelExtent;\n"
    "    vec2 floorCWS = floor(coordsInPixelSpace - vec2( 0.5, 0.5 ));\n"
    "    vec4 c1 = floorCWS.rgrg;\n"
    "    c1 += vec4( 0.5, 0.5, 1.5, 1.5 );\n"
    "    c1 *= s_pixelExtent.rgrg;\n"
    "    vec2 mixValues = fract( coordsInPixelSpace - vec2( 0.5, 0.5 ) );\n";

void emitBilinearSamplingFunction(GLSLCodeBuffer& out, int nChannels) {
    const char* type = glslTypeName(TType(EbtFloat, EvqTemporary, nChannels));
    out.writeLine(type, ' ', kBilinearFunctionPrefix, nChannels,
                  "( sampler2D s_sampler, vec2 s_offset, vec2 s_delta, vec2 s_pixelExtent, vec2 coordsInWorldSpace )");
    out.writeLine("{");
    // At 2.75 in pixel space along one axis, floor(2.25) gives 2, so the centres are 2.5 and 3.5,
    // and the weight 0.25 goes to the second.
    out.append(kFindTexels);
    // The order fixes what r0 to r3 mean: x steps first, then y, so the mixes below must blend r0
    // with r1 and r2 with r3 along x before blending the two rows along y.
    for (int texel = 0; const char* centre : {"rg", "bg", "ra", "ba"}) {
        out.writeLine("    ", type, " r", texel++, " = texture2D( s_sampler, ( c1.", centre,
                      " - s_offset ) * s_delta )", channelSwizzle(nChannels), ';');
    }
    out.writeLine("    ", type,
                  " result = mix( mix( r0, r1, mixValues[0]), mix( r2, r3, mixValues[0] ), mixValues[1] );");
    out.writeLine("    return result;");
    out.writeLine("}");
}

}  // namespace

void emitBilinearSamplingFunctions(GLSLCodeBuffer& out) {
    for (int nChannels = 1; nChannels <= 4; ++nChannels) emitBilinearSamplingFunction(out, nChannels);
}

}  // namespace Tarn::DazedIdarodar
