#pragma once

#include "backend_glsl/GLSLPerPixelCompiledFunctions.h"

namespace Tarn::DazedIdarodar {

class Kernel;

/// The mode that suits the current OpenGL context.
Float16Filtering float16Filtering();

/// Turns a valid kernel into a fragment shader, and leaves the kernel as it was. Throws `InternalException` for an
/// invalid kernel, and for one that compares images or chooses between them, which GLSL cannot do.
class GLSLPerPixelFunctionsBackEndCompiler {
public:
    explicit GLSLPerPixelFunctionsBackEndCompiler(const SharedPtr<const Kernel>& pKernel,
                                                  Float16Filtering filtering = float16Filtering());

    SharedPtr<const GLSLPerPixelCompiledFunctions> perPixelCompiledFunctions() const { return pCompiledFunctions_; }

private:
    SharedPtr<const GLSLPerPixelCompiledFunctions> pCompiledFunctions_;
};

}  // namespace Tarn::DazedIdarodar
