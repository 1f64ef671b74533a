#include "Run.h"

#include <map>

#include "ImageFiles.h"
#include "Settings.h"
#include "Sources.h"
#include "backend_glsl/GLSLPerPixelFunctionsBackEndCompiler.h"
#include "backend_glsl/GLSLPerPixelRuntime.h"
#include "platform/headless/HeadlessContext.h"

namespace Host {

using namespace Tarn;
using namespace Tarn::DazedIdarodar;

namespace {

/// All that one application of a kernel needs, on any road.
struct Job {
    KernelPtr pKernel;
    DataFlow::ParameterSet parameters;
    DataFlow::ParameterSet dependents;
    Images inputs;
    TarnString outputName;
    ImageCPU output;
};

int2 outputSize(const Command& command, const KernelInterface& kernelInterface, const Images& inputs) {
    if (!command.size.empty()) {
        const std::vector<int> size = parseValues<int>(command.size, 2, "--size", 'x');
        if (size[0] <= 0 || size[1] <= 0) throw std::runtime_error("--size must be positive");
        return {size[0], size[1]};
    }
    if (inputs.empty()) throw std::runtime_error("a kernel without inputs needs --size");
    const ImageCPU& first = inputs.at(kernelInterface.orderedImageParameters().front());
    return {first.width(), first.height()};
}

Job makeJob(const Command& command) {
    const KernelPtr pKernel = compileKernel(command, command.file);
    const KernelInterface& kernelInterface = pKernel->kernelInterface();
    if (kernelInterface.outputMap().empty()) throw std::runtime_error("evaluatePixel never uses the output");
    const auto& [outputName, outputType] = *kernelInterface.outputMap().begin();

    Images inputs = readInputs(command, kernelInterface);
    const int2 size = outputSize(command, kernelInterface, inputs);
    ImageCPU output(size[0], size[1], floatPixelFormat(outputType.channels));
    place(command, outputName, output);
    return {pKernel, makeParameters(command, kernelInterface), {}, std::move(inputs), outputName, std::move(output)};
}

void runOnGPU(const Command&, Job& job) {
    const HeadlessContext context;
    TarnList<ImageGPU> inputs;
    ImageGPU output(job.output);
    OGL::Framebuffer framebuffer;

    const auto pImages = makeShared<GPUInputOutputImageSet>();
    for (const auto& [name, image] : job.inputs) pImages->inputImages[name] = &inputs.emplace_back(image);
    pImages->outputImages[job.outputName] = &output;
    pImages->pFramebuffer = &framebuffer;

    GLSLPerPixelRuntime runtime(GLSLPerPixelFunctionsBackEndCompiler(job.pKernel).perPixelCompiledFunctions());
    runtime.run(job.parameters, job.dependents, pImages);
    job.output = output.download();
}

const std::map<std::string, void (*)(const Command&, Job&)> kRoads = {
    {"gpu", runOnGPU},
};

}  // namespace

void run(const Command& command) {
    Job job = makeJob(command);
    kRoads.at(command.on)(command, job);
    writeImage(command.out, job.output);
}

}  // namespace Host
