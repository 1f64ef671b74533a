/*
 * Carries out a command in one of two ways: it applies the kernel and writes the image, or it
 * prints the regions that the kernel needs, changes and generates. Both build a `Job` from the
 * command and then have the per-frame runtime fill its dependents, which the later steps read. The
 * per-pixel work then goes to the CPU or the GPU, and either road leaves its result in the job's
 * output.
 */
#include "Run.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <new>
#include <stdexcept>

#include "ImageFiles.h"
#include "Settings.h"
#include "Sources.h"
#include "backend_glsl/GLSLPerPixelFunctionsBackEndCompiler.h"
#include "backend_glsl/GLSLPerPixelRuntime.h"
#include "backend_jex/Compilers.h"
#include "backend_jex/runtime/JEXPerFrameRuntime.h"
#include "backend_jex/runtime/JEXPerPixelRuntime.h"
#include "platform/headless/HeadlessContext.h"

namespace Host {

using namespace Tarn;
using namespace Tarn::DazedIdarodar;

namespace {

/// All that one application of a kernel needs, on any road.
struct Job {
    KernelPtr pKernel;
    DataFlow::ParameterSet parameters;
    // Empty until `evaluateDependents` fills it.
    DataFlow::ParameterSet dependents;
    Images inputs;
    TarnString outputName;
    // Holds the destination's size, offset and pixel size before the kernel runs, and the result
    // afterwards.
    ImageCPU output;
};

// `--size` wins over the inputs; without it the output is as large as the first image in the
// kernel's own parameter order, not in the order of the command line.
int2 outputSize(const Command& command, const KernelInterface& kernelInterface, const Images& inputs, int nChannels) {
    if (!command.size.empty()) {
        std::vector<int> size;
        try {
            // With 'x' as the separator, "640x480" gives 640 and 480. Whatever `parseValues`
            // objects to, the user gets the one message below, which shows the form.
            size = parseValues<int>(command.size, 2, "--size", 'x');
        } catch (const std::runtime_error&) {
            throw std::runtime_error("--size takes WxH, two whole numbers such as 640x480, not '" + command.size + "'");
        }
        if (size[0] <= 0 || size[1] <= 0)
            throw std::runtime_error("--size must be positive, not '" + command.size + "'");
        checkImageSize("--size", size[0], size[1], nChannels);
        return {size[0], size[1]};
    }
    if (inputs.empty()) throw std::runtime_error("a kernel without inputs needs --size");
    const ImageCPU& first = inputs.at(kernelInterface.orderedImageParameters().front());
    return {first.width(), first.height()};
}

// The order of the steps decides which mistake is reported first: the chain is compiled before an
// input is read, and the names in `--set` are looked up by `makeParameters` only after the inputs
// are in.
Job makeJob(const Command& command) {
    const ConcatenatedOutput chain = compileChain(command);
    const KernelPtr& pKernel = chain.pKernel;
    const KernelInterface& kernelInterface = pKernel->kernelInterface();
    // Must come before the next line, as `begin()` of an empty map cannot be dereferenced.
    if (kernelInterface.outputMap().empty()) throw std::runtime_error("evaluatePixel never uses the output");
    const auto& [outputName, outputType] = *kernelInterface.outputMap().begin();

    Images inputs = readInputs(command, kernelInterface);
    const int2 size = outputSize(command, kernelInterface, inputs, outputType.channels);
    ImageCPU output = newImage(command.out, size[0], size[1], outputType.channels);
    // The inputs got their offset and pixel size in `readInputs`; the output gets its own here,
    // under its name in the kernel.
    place(command, outputName, output);
    return {pKernel, makeParameters(command, chain), {}, std::move(inputs), outputName, std::move(output)};
}

SharedPtr<InputOutputImagePixelExtentSet> pixelSizesOf(const Job& job) {
    const auto pSizes = makeShared<InputOutputImagePixelExtentSet>();
    for (const auto& [name, image] : job.inputs) pSizes->inputs[name] = image.pixelExtent();
    pSizes->outputs[job.outputName] = job.output.pixelExtent();
    return pSizes;
}

/// Fills the job's dependents, and gives the runtime that did it.
JEXPerFrameRuntime evaluateDependents(Job& job) {
    SharedPtr<JEXRuntimeConstantsBase> pConstants;
    // The job's output must have its pixel size by now, since `pixelSizesOf` reads it along with
    // those of the inputs.
    JEXPerFrameRuntime runtime(IR2JEXPerFrameFunctionsBackEndCompiler(job.pKernel).perFrameCompiledFunctions(),
                               pConstants);
    runtime.evaluateDependents(job.parameters, job.dependents, pixelSizesOf(job));
    return runtime;
}

/// What `make` gives of the image, or a message in the name of `what` that there is not enough memory for the new one.
template <class Make>
ImageCPU remade(const std::string& what, const ImageCPU& image, const Make& make) {
    try {
        // The old image is only read, so it is still whole if this throws, and its size and
        // channels can go into the message. Exceptions other than `std::bad_alloc` pass through
        // unchanged.
        return make(image);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(what + ": " +
                                 notEnoughMemory(image.width(), image.height(), nChannels(image.pixelFormat())));
    }
}

ImageCPU inSIMDLayout(const ImageCPU& image) {
    return ImageCPU(image, ImageCPU::Layout::simdOptimized);
}

void runOnCPU(Job& job, const std::string& out, bool bSIMD) {
    using Compiler = IR2JEXPerPixelFunctionsBackEndCompiler;
    // The same flag picks the layout here and the compiler's option below; the two must change
    // together. The output stays in this layout, and `writeImage` is handed it so.
    if (bSIMD) {
        for (auto& [name, image] : job.inputs) image = remade("input " + std::string(name), image, inSIMDLayout);
        job.output = remade(out, job.output, inSIMDLayout);
    }
    const auto pImages = makeShared<CPUInputOutputImageSet>();
    // The set holds plain pointers into the job, so the job's images must stay where they are
    // until the run is over.
    for (const auto& [name, image] : job.inputs) pImages->inputImages[name] = &image;
    pImages->outputImages[job.outputName] = &job.output;

    const Compiler compiler(job.pKernel, bSIMD ? Compiler::SIMDImageOptimization : Compiler::NoImageOptimization);
    SharedPtr<JEXRuntimeConstantsBase> pConstants;
    const JEXPerPixelRuntimeInit init(compiler.perPixelCompiledFunctions(), job.parameters, job.dependents, pImages,
                                      job.output.wholeRegion(), pConstants);
    JEXPerPixelRuntime(init).run(pImages, job.output.wholeRegion());
}

void runOnGPU(Job& job, const std::string& out) {
    // Declared first and so destroyed last: the images and the framebuffer below need a current
    // context while they are made, used and released.
    const HeadlessContext context;
    TarnList<ImageGPU> inputs;
    ImageGPU output(job.output);
    OGL::Framebuffer framebuffer;

    const auto pImages = makeShared<GPUInputOutputImageSet>();
    // The set keeps the address of each element, so the container must not move its elements as it
    // grows; a vector here could leave earlier pointers dangling.
    for (const auto& [name, image] : job.inputs) pImages->inputImages[name] = &inputs.emplace_back(image);
    pImages->outputImages[job.outputName] = &output;
    pImages->pFramebuffer = &framebuffer;

    GLSLPerPixelRuntime runtime(GLSLPerPixelFunctionsBackEndCompiler(job.pKernel).perPixelCompiledFunctions());
    runtime.run(job.parameters, job.dependents, pImages);
    // The lambda ignores its argument; `remade` takes the old output only for the size in its
    // message. The download has to happen here, before the context goes.
    job.output = remade(out, job.output, [&](const ImageCPU&) { return output.download(); });
}

/// The corners of `--region`, lower left and upper right. NaN would pass through the region functions unnoticed.
BoundingRegion parseRegion(const std::string& text) {
    const std::vector<float> corners = parseValues<float>(text, 4, "--region");
    if (std::ranges::any_of(corners, [](float corner) { return std::isnan(corner); })) {
        throw std::runtime_error("--region " + text + ": a corner is not a number");
    }
    // Every comparison with NaN is false, so this test alone would let one through. "4,0,2,8" is
    // refused, as 2 < 4, while equal corners pass.
    if (corners[2] < corners[0] || corners[3] < corners[1]) {
        throw std::runtime_error("--region " + text + " is inverted; it takes X0,Y0,X1,Y1 with X0 <= X1 and Y0 <= Y1");
    }
    return {{corners[0], corners[1]}, {corners[2], corners[3]}};
}

// Turns the image's pixel bounds into the coordinates that the region functions work in: offset
// plus pixel position, times the pixel's side. With offset 2,0, sides of 0.5 and 640x480 pixels,
// the corners are 1,0 and 321,240.
BoundingRegion domainOf(const ImageCPU& image) {
    const auto corner = [&](float x, float y) {
        return float2((image.offsetX() + x) * image.pixelExtent()[0], (image.offsetY() + y) * image.pixelExtent()[1]);
    };
    return {corner(0, 0), corner(image.width(), image.height())};
}

}  // namespace

void run(const Command& command) {
    // A setting of the class, not of one compiler, so it has to be made before `runOnCPU` builds
    // its compiler.
    if (command.bNoSSE4) IR2JEXPerPixelFunctionsBackEndCompiler::DisableSSE4();
    Job job = makeJob(command);
    evaluateDependents(job);
    // Any value other than "gpu" means the CPU, and `bSIMD` has an effect only there.
    if (command.on == "gpu")
        runOnGPU(job, command.out);
    else
        runOnCPU(job, command.out, command.bSIMD);
    try {
        writeImage(command.out, job.output);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("not enough memory to write " + command.out);
    }
}

void regions(const Command& command) {
    // Parsed first, so that a bad region is refused before a kernel is compiled or an image read.
    const BoundingRegion region = parseRegion(command.region);

    // Of the output only the size of a pixel matters.
    Command onePixel = command;
    // Replaces any size given, and lets a kernel without inputs through, which `outputSize` would
    // refuse without one.
    onePixel.size = "1x1";
    Job job = makeJob(onePixel);
    // Kept, unlike in `run`, because the questions about regions go to this same runtime.
    JEXPerFrameRuntime runtime = evaluateDependents(job);

    const auto pSizes = pixelSizesOf(job);
    JEXPerFrameRuntime::DomainMap domains;
    // Filled completely before the next loop, since each question takes the domains of all inputs,
    // not just the one asked about.
    for (const auto& [name, image] : job.inputs) domains[name] = domainOf(image);

    // Nine significant digits, enough for a printed float to read back as the same value.
    std::cout.precision(std::numeric_limits<float>::max_digits10);
    for (const auto& [name, image] : job.inputs) {
        const auto needed = runtime.needed(region, name, domains, job.parameters, job.dependents, pSizes);
        const auto changed = runtime.changed(region, name, domains, job.parameters, job.dependents, pSizes);
        std::cout << "needed " << name << ": " << needed << "\nchanged " << name << ": " << changed << '\n';
    }
    // Takes no region: the answer rests on the domains and parameters, and is printed even for a
    // kernel without inputs.
    const auto generated = runtime.generated(domains, job.parameters, job.dependents, pSizes);
    std::cout << "generated: " << generated << '\n';
}

}  // namespace Host
