#pragma once

#include <mutex>
#include <optional>

#include "backend_glsl/GLSLPerPixelCompiledFunctions.h"
#include "platform/data_flow/ParameterSet.h"
#include "platform/image/ImageGPU.h"
#include "platform/image/ShaderManagerOGL.h"
#include "platform/ogl/Framebuffer.h"

namespace Tarn::DazedIdarodar {

/// The images of one run, under the kernel's names for them. The host owns everything that is pointed to.
struct GPUInputOutputImageSet {
    TarnMap<TarnString, const ImageGPU*> inputImages;
    TarnMap<TarnString, ImageGPU*> outputImages;  ///< Exactly one, and none that is sampled.
    OGL::Framebuffer* pFramebuffer = nullptr;
};

/// Draws a compiled kernel into a GPU image, in the OpenGL context that is current on the calling thread, which may be
/// another at each run. It links its program anew in each context, and draws in each with that context's own program
/// and textures. When it goes, its program of the current context goes too; one of another context is deleted when the
/// library is next used there, or goes with that context.
class GLSLPerPixelRuntime {
public:
    explicit GLSLPerPixelRuntime(SharedPtr<const GLSLPerPixelCompiledFunctions> pCompiledFunctions);

    /// Whether the kernel's output has the three or four channels that a run draws, the current context has the profile
    /// that a run needs and the texture units that the kernel's images and arrays take, each input that the shader
    /// samples counted as an image of its own, and the driver accepts the shader. Remembers only the last, which holds
    /// in every context. A shader that the driver does not compile or link is a no; the `OGL::Exception` that `run`
    /// throws too when no context is current, a lack of memory and an `InternalException` are thrown.
    bool willRunInHardware();

    /// Fills the output, which needs three or four channels. However it ends, the run gives the host back its active
    /// unit, the textures and samplers on the units that it took and the program in use, and leaves no framebuffer
    /// bound. It gives back, too, its matrices, its viewport and each setting that would drop, move or change
    /// fragments, none of which reaches the pixels, an assembly program that it had enabled, and its transform
    /// feedback, which the run pauses.
    ///
    /// The draw of a kernel with loops counts its samples through an occlusion query and waits for it, to find the
    /// pixels whose loops the driver stopped; the draw of any kernel is counted by an occlusion query of the host's,
    /// and by a GL_PRIMITIVES_GENERATED query of the host's.
    ///
    /// Throws `InternalException`, naming it, before it draws when a value or an image is missing or does not fit the
    /// kernel: an input with fewer channels than declared, an output of integers or with fewer channels than the kernel
    /// writes, an image under a name that the kernel does not declare. Values under such names are passed over. Throws
    /// `OGL::Exception`, naming the cause: when no context is current, or the current one lacks OpenGL 3.3 with the
    /// compatibility profile; with the driver's log when the shader does not compile; before anything is bound when an
    /// image or the framebuffer belongs to another context, when the kernel samples more images and arrays than the
    /// context has texture units for, in the render modes GL_FEEDBACK and GL_SELECT, and while the host's transform
    /// feedback is active with a program that the host has deleted; before it draws when the host's attribute stack is
    /// full or, for a kernel with loops, while an occlusion query of the host's runs; and after the draw when the
    /// driver stopped a loop early in some pixel, saying in how many.
    void run(const DataFlow::ParameterSet& parameters, const DataFlow::ParameterSet& dependents,
             const SharedPtr<GPUInputOutputImageSet>& pImages);

private:
    void prepareShader();

    SharedPtr<const GLSLPerPixelCompiledFunctions> pCompiledFunctions_;
    ShaderProgramProxyOGL shaderProgramProxy_;
    std::once_flag shaderPrepared_;
    /// Guards the answer, for threads that ask at once.
    std::mutex answerMutex_;
    /// Whether the driver compiles and links the shader, once it has been tried.
    std::optional<bool> linksShader_;
};

}  // namespace Tarn::DazedIdarodar
