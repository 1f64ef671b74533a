#pragma once

#include <iosfwd>

#include "backend_glsl/Float16Filtering.h"
#include "backend_glsl/UniformNames.h"
#include "kernel/KernelInterface.h"

namespace Tarn::DazedIdarodar {

/// A kernel as a GLSL fragment shader. It never changes, and any number of runtimes may share it.
class GLSLPerPixelCompiledFunctions {
public:
    const TarnString& glslSource() const { return glslCode_; }

private:
    friend struct Tarn::Construct;
    friend class GLSLPerPixelRuntime;

    GLSLPerPixelCompiledFunctions(TarnString glslCode, KernelInterface kernelInterface, Float16Filtering filtering,
                                  GlobalStems stems, bool bDiscardsStoppedLoops = false)
        : glslCode_(std::move(glslCode)),
          kernelInterface_(std::move(kernelInterface)),
          float16Filtering_(filtering),
          stems_(std::move(stems)),
          bDiscardsStoppedLoops_(bDiscardsStoppedLoops) {}

    TarnString glslCode_;
    KernelInterface kernelInterface_;
    Float16Filtering float16Filtering_;
    GlobalStems stems_;
    bool bDiscardsStoppedLoops_;  ///< The runtime must count the pixels drawn.
};

/// Writes the shader's text and nothing else.
std::ostream& operator<<(std::ostream& out, const GLSLPerPixelCompiledFunctions& functions);

}  // namespace Tarn::DazedIdarodar
