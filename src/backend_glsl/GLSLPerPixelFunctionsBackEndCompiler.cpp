/*
 * The constructor does the whole compilation in one pass: it checks the caller's kernel, rewrites
 * a private clone for GLSL, generates the text from that clone and stores it in a shared constant
 * result that runtimes read.
 */
#include "backend_glsl/GLSLPerPixelFunctionsBackEndCompiler.h"

#include <ostream>

#include "backend_glsl/BranchNesting.h"
#include "backend_glsl/ExpressionEmitter.h"
#include "backend_glsl/KernelOutputsModifier.h"
#include "backend_glsl/ShaderText.h"
#include "backend_glsl/TreePreparation.h"
#include "kernel/Kernel.h"
#include "platform/core/Exceptions.h"
#include "platform/ogl/ExtensionManager.h"

namespace Tarn::DazedIdarodar {

// As the constructor's default argument, this is evaluated anew at each call that omits the
// filtering.
Float16Filtering float16Filtering() {
    const bool bInHardware = OGL::ExtensionManager::Instance().supportsHalfFiltering();
    return bInHardware ? FLOAT16_FILTERING_IN_HARDWARE : FLOAT16_FILTERING_IN_SHADER;
}

GLSLPerPixelFunctionsBackEndCompiler::GLSLPerPixelFunctionsBackEndCompiler(const SharedPtr<const Kernel>& pKernel,
                                                                           Float16Filtering filtering) {
    TARN_CHECK(pKernel, "pKernel");
    // A clone has no lines, so the refusals are sought where the user's lines are.
    if (pKernel->isValid()) {
        refuseImagesAsValues(*pKernel->pPerPixelFunctionsParseTree());
        refuseNestingBeyondTheDriver(*pKernel->pPerPixelFunctionsParseTree());
    }
    const SharedPtr<Kernel> pClone = pKernel->clone();
    modifyKernelOutputs(*pClone);
    prepareParseTreeForGLSL(*pClone);
    auto [text, stems, bDiscardsStoppedLoops] = generateGLSLSource(*pClone, filtering);
    // The interface is taken from the clone after its rewriting, so it describes the kernel that
    // the text was generated from. The filtering goes along because the runtime picks linear or
    // nearest texture binding by it.
    pCompiledFunctions_ = makeShared<const GLSLPerPixelCompiledFunctions>(
        std::move(text), pClone->kernelInterface(), filtering, std::move(stems), bDiscardsStoppedLoops);
}

std::ostream& operator<<(std::ostream& out, const GLSLPerPixelCompiledFunctions& functions) {
    return out << functions.glslSource();
}

}  // namespace Tarn::DazedIdarodar
