#pragma once

#include "tarnir/model/Forward.h"

namespace Tarn::DazedIdarodar::ir {

/// Turns a minimal per-pixel module into a GLSL fragment shader: image globals, and an `evaluatePixel` made of basic
/// blocks that hold only `outCoord`, `sampleNearest`, `jump` and a closing `ret`. Anything else throws. (The GLSL back
/// end proper works from the syntax tree.)
class ModuleToGLSLConverter {
public:
    static SharedPtr<ModuleToGLSLConverter> create();

    /// The module must be free of phi functions, and its lists of users current.
    TarnString convertToGLSL(const ModulePtr& pModule) const;

private:
    friend struct Tarn::Construct;
    ModuleToGLSLConverter() = default;
};

}  // namespace Tarn::DazedIdarodar::ir
