/*
 * Takes a compiled kernel and a scene to a flat list of floats by one of four roads: packed or
 * SIMD buffers on the CPU, or OpenGL with two ways of filtering. runKernel fills in missing
 * parameters and dependents, makes an output image with the scene's geometry, and hands both to
 * runOnCPU or runOnGPU, which replace that image with the result. The kernel's first declared
 * output is the one that is bound and read back. The GPU road makes the shared OpenGL context
 * current in the process before it creates any GPU image.
 */
#include "support/Roads.h"

#include <ostream>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include "backend_glsl/GLSLPerPixelFunctionsBackEndCompiler.h"
#include "backend_glsl/GLSLPerPixelRuntime.h"
#include "backend_jex/Compilers.h"
#include "backend_jex/runtime/JEXPerFrameRuntime.h"
#include "backend_jex/runtime/JEXPerPixelRuntime.h"
#include "platform/headless/HeadlessContext.h"
#include "vornik/VornikParameter.h"

namespace Tarn::Test {

using namespace DazedIdarodar;

namespace {

// The scene comes by value, so the defaults go into a copy and the caller's scene stays as it was.
// A parameter that is already there is skipped and keeps its value.
Scene withDefaultParameters(Scene scene, const KernelInterface& kernelInterface) {
    for (const auto& [name, info] : kernelInterface.parameterMap()) {
        if (scene.parameters.find(name)) continue;
        scene.parameters.insert(VornikParameter::constructIntervalParameter(name, info.type(), info.metadata()));
    }
    return scene;
}

// Runs the kernel's per-frame functions on the CPU and stores the results in scene.dependents.
// They may depend on image sizes, so the pixel extents of the inputs and the first output go
// along. The parameters must be complete by now, which is why runKernel adds the defaults first.
void evaluateDependents(const KernelPtr& pKernel, Scene& scene) {
    const auto pSizes = makeShared<InputOutputImagePixelExtentSet>();
    for (const auto& [name, image] : scene.inputs) pSizes->inputs[name.c_str()] = image.pixelExtent();
    pSizes->outputs[pKernel->kernelInterface().outputMap().begin()->first] = scene.pixelExtent;

    SharedPtr<JEXRuntimeConstantsBase> pConstants;
    JEXPerFrameRuntime(IR2JEXPerFrameFunctionsBackEndCompiler(pKernel).perFrameCompiledFunctions(), pConstants)
        .evaluateDependents(scene.parameters, scene.dependents, pSizes);
}

void runOnCPU(const KernelPtr& pKernel, ImageCPU::Layout layout, const Scene& scene, ImageCPU& output) {
    using Compiler = IR2JEXPerPixelFunctionsBackEndCompiler;
    // A list, because the image set keeps pointers to its elements, and those stay valid while
    // more are added. A vector could move them.
    std::list<ImageCPU> inputs;
    output = ImageCPU(output, layout);

    const auto pImages = makeShared<CPUInputOutputImageSet>();
    for (const auto& [name, image] : scene.inputs)
        pImages->inputImages[name.c_str()] = &inputs.emplace_back(image, layout);
    pImages->outputImages[pKernel->kernelInterface().outputMap().begin()->first] = &output;

    // The optimization is chosen by the format the output really has after the conversion, not by
    // the layout that was asked for.
    const Compiler compiler(
        pKernel, output.isInSIMDOptimizedFormat() ? Compiler::SIMDImageOptimization : Compiler::NoImageOptimization);
    SharedPtr<JEXRuntimeConstantsBase> pConstants;
    const JEXPerPixelRuntimeInit init(compiler.perPixelCompiledFunctions(), scene.parameters, scene.dependents, pImages,
                                      output.wholeRegion(), pConstants);
    JEXPerPixelRuntime(init).run(pImages, output.wholeRegion());
}

void runOnGPU(const KernelPtr& pKernel, Float16Filtering filtering, const Scene& scene, ImageCPU& output) {
    useOpenGL();
    // As on the CPU, a list keeps the addresses of the images stable for the image set.
    std::list<ImageGPU> inputs;
    ImageGPU target(output);
    OGL::Framebuffer framebuffer;

    const auto pImages = makeShared<GPUInputOutputImageSet>();
    for (const auto& [name, image] : scene.inputs) pImages->inputImages[name.c_str()] = &inputs.emplace_back(image);
    pImages->outputImages[pKernel->kernelInterface().outputMap().begin()->first] = &target;
    pImages->pFramebuffer = &framebuffer;

    GLSLPerPixelRuntime runtime(GLSLPerPixelFunctionsBackEndCompiler(pKernel, filtering).perPixelCompiledFunctions());
    runtime.run(scene.parameters, scene.dependents, pImages);
    // The result lives in the GPU image until it is downloaded into the caller's output.
    output = target.download();
}

}  // namespace

std::ostream& operator<<(std::ostream& out, Road road) {
    switch (road) {
        case Road::cpu: return out << "CPU";
        case Road::cpuSIMD: return out << "CPU, with SIMD buffers";
        case Road::gpu: return out << "GPU";
        case Road::gpuFilteringInShader: return out << "GPU, filtering in the shader";
    }
    return out;
}

ImageCPU makeImage(int width, int nChannels, const Pixels& values) {
    // The division rounds down, so the check below catches a partial row: 7 values at width 2 with
    // 1 channel give height 3, and 2 * 3 * 1 is 6, not 7.
    const int height = static_cast<int>(values.size()) / (width * nChannels);
    TARN_CHECK(std::ssize(values) == width * height * nChannels, "the values fill whole rows");
    ImageCPU image(width, height, floatPixelFormat(nChannels));
    std::ranges::copy(values, image.pixel(0, 0));
    return image;
}

Pixels pixelsOf(const ImageCPU& image) {
    Pixels values;
    // Copies row by row from the first pixel to one past the last, so whatever lies between rows
    // in memory stays out of the result.
    for (int y = 0; y < image.height(); ++y)
        values.insert(values.end(), image.pixel(0, y), image.pixel(image.width(), y));
    return values;
}

Pixels runKernel(Road road, const KernelPtr& pKernel, const Scene& givenScene) {
    const KernelInterface& kernelInterface = pKernel->kernelInterface();
    TARN_CHECK(!kernelInterface.outputMap().empty(), "the kernel writes its output");
    Scene scene = withDefaultParameters(givenScene, kernelInterface);
    // Dependents are evaluated when the scene gives none at all. A scene that gives some of them
    // is used as it stands, and the rest are not filled in.
    if (scene.dependents.empty() && !kernelInterface.dependentMap().empty()) evaluateDependents(pKernel, scene);
    ImageCPU output(scene.width, scene.height, floatPixelFormat(kernelInterface.outputMap().begin()->second.channels));
    output.setOffset(scene.offset);
    output.setPixelExtent(scene.pixelExtent);

    switch (road) {
        case Road::cpu: runOnCPU(pKernel, ImageCPU::Layout::packed, scene, output); break;
        case Road::cpuSIMD: runOnCPU(pKernel, ImageCPU::Layout::simdOptimized, scene, output); break;
        case Road::gpu: runOnGPU(pKernel, FLOAT16_FILTERING_IN_HARDWARE, scene, output); break;
        case Road::gpuFilteringInShader: runOnGPU(pKernel, FLOAT16_FILTERING_IN_SHADER, scene, output); break;
    }
    return pixelsOf(output);
}

Pixels runPixelKernel(Road road, std::string_view statements, std::string_view declarations, const Scene& scene) {
    return runKernel(road, compileKernel(pixelKernelSource(statements, declarations)), scene);
}

void useOpenGL() {
    // A function-local static is made on the first call and lives until the program exits, so
    // later calls cost nothing and share the same context.
    static const HeadlessContext context;
}

std::string rendererName() {
    useOpenGL();
    return reinterpret_cast<const char*>(glGetString(GL_RENDERER));
}

}  // namespace Tarn::Test
