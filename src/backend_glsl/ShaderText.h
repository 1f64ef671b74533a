#pragma once

#include "backend_glsl/Float16Filtering.h"
#include "backend_glsl/UniformNames.h"

namespace Tarn::DazedIdarodar {

class Kernel;

struct ShaderText {
    TarnString text;
    GlobalStems stems;
    /// The shader has loops, and discards each pixel whose loop the driver stopped.
    bool bDiscardsStoppedLoops = false;
};

/// Writes the per-pixel functions of a prepared kernel as a GLSL 1.10 fragment shader.
ShaderText generateGLSLSource(const Kernel& kernel, Float16Filtering filtering);

}  // namespace Tarn::DazedIdarodar
