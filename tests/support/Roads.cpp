#include "support/Roads.h"

#include <ostream>

#include "backend_glsl/GLSLPerPixelFunctionsBackEndCompiler.h"
#include "backend_glsl/GLSLPerPixelRuntime.h"
#include "platform/headless/HeadlessContext.h"
#include "vornik/VornikParameter.h"

namespace Tarn::Test {

using namespace DazedIdarodar;

namespace {

Scene withDefaultParameters(Scene scene, const KernelInterface& kernelInterface) {
    for (const auto& [name, info] : kernelInterface.parameterMap()) {
        if (scene.parameters.find(name)) continue;
        scene.parameters.insert(VornikParameter::constructIntervalParameter(name, info.type(), info.metadata()));
    }
    return scene;
}

void runOnGPU(const KernelPtr& pKernel, Float16Filtering filtering, const Scene& scene, ImageCPU& output) {
    useOpenGL();
    std::list<ImageGPU> inputs;
    ImageGPU target(output);
    OGL::Framebuffer framebuffer;

    const auto pImages = makeShared<GPUInputOutputImageSet>();
    for (const auto& [name, image] : scene.inputs) pImages->inputImages[name.c_str()] = &inputs.emplace_back(image);
    pImages->outputImages[pKernel->kernelInterface().outputMap().begin()->first] = &target;
    pImages->pFramebuffer = &framebuffer;

    GLSLPerPixelRuntime runtime(GLSLPerPixelFunctionsBackEndCompiler(pKernel, filtering).perPixelCompiledFunctions());
    runtime.run(scene.parameters, scene.dependents, pImages);
    output = target.download();
}

}  // namespace

std::ostream& operator<<(std::ostream& out, Road road) {
    switch (road) {
        case Road::gpu: return out << "GPU";
        case Road::gpuFilteringInShader: return out << "GPU, filtering in the shader";
    }
    return out;
}

ImageCPU makeImage(int width, int nChannels, const Pixels& values) {
    const int height = static_cast<int>(values.size()) / (width * nChannels);
    TARN_CHECK(std::ssize(values) == width * height * nChannels, "the values fill whole rows");
    ImageCPU image(width, height, floatPixelFormat(nChannels));
    std::ranges::copy(values, image.pixel(0, 0));
    return image;
}

Pixels pixelsOf(const ImageCPU& image) {
    Pixels values;
    for (int y = 0; y < image.height(); ++y)
        values.insert(values.end(), image.pixel(0, y), image.pixel(image.width(), y));
    return values;
}

Pixels runKernel(Road road, const KernelPtr& pKernel, const Scene& givenScene) {
    const KernelInterface& kernelInterface = pKernel->kernelInterface();
    TARN_CHECK(!kernelInterface.outputMap().empty(), "the kernel writes its output");
    const Scene scene = withDefaultParameters(givenScene, kernelInterface);
    ImageCPU output(scene.width, scene.height, floatPixelFormat(kernelInterface.outputMap().begin()->second.channels));
    output.setOffset(scene.offset);
    output.setPixelExtent(scene.pixelExtent);

    switch (road) {
        case Road::gpu: runOnGPU(pKernel, FLOAT16_FILTERING_IN_HARDWARE, scene, output); break;
        case Road::gpuFilteringInShader: runOnGPU(pKernel, FLOAT16_FILTERING_IN_SHADER, scene, output); break;
    }
    return pixelsOf(output);
}

Pixels runPixelKernel(Road road, std::string_view statements, std::string_view declarations, const Scene& scene) {
    return runKernel(road, compileKernel(pixelKernelSource(statements, declarations)), scene);
}

void useOpenGL() {
    static const HeadlessContext context;
}

}  // namespace Tarn::Test
