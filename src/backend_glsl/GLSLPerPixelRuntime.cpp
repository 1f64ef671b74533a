#include "backend_glsl/GLSLPerPixelRuntime.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "backend_glsl/UniformBinder.h"
#include "backend_utils/RunRefusal.h"
#include "common/NumberText.h"
#include "platform/ogl/ContextRecord.h"
#include "platform/ogl/DriverTurn.h"
#include "platform/ogl/SampleCount.h"
#include "platform/ogl/Uncaptured.h"

namespace Tarn::DazedIdarodar {
namespace {

constexpr int kMinOutputChannels = 3;

/// Mesa's llvmpipe runs at most this many rounds of loops in all, the test that ends each loop counted as a round, for
/// each group of neighbouring pixels that it shades together (eight here, some outside the image among them), calls
/// included, and then leaves every loop that is still running, and each later one after its first round, as if its
/// test had failed. A pixel whose own loops are short is cut short too when a neighbour in its group ran long before.
constexpr int kDriverLoopRounds = 65535;

TarnString wrongChannelsText(const char* kind, const TarnString& name, int given, int declared) {
    return TarnString("The ") + kind + " '" + name + "' has the wrong number of channels: " + toText(given) +
           ", where the kernel declares " + toText(declared);
}

bool isDrawable(const ImageOutputType& output) {
    return output.channels >= kMinOutputChannels;
}

/// What the kernel declares for the host's one output image.
const ImageOutputType& checkedOutputType(const KernelInterface& kernelInterface, const GPUInputOutputImageSet& images) {
    REFUSE_RUN_UNLESS(
        !images.outputImages.empty(),
        "No output image is given for the kernel's output '" +
            (kernelInterface.outputMap().empty() ? TarnString() : kernelInterface.outputMap().begin()->first) + "'");
    REFUSE_RUN_UNLESS(images.outputImages.size() == 1, "More than one output image is given");
    const auto& [name, pOutput] = *images.outputImages.begin();
    REFUSE_RUN_UNLESS(pOutput, "The image for the output '" + name + "' is null");
    const auto mapEntry = kernelInterface.outputMap().find(name);
    REFUSE_RUN_UNLESS(mapEntry != kernelInterface.outputMap().end(), "The kernel has no output '" + name + "'");
    // A valid kernel that this road cannot draw, so it is refused in the user's words.
    if (!isDrawable(mapEntry->second))
        throw BeyondLimitException("the GPU draws outputs of three or four channels, and the kernel's output '" + name +
                                   "' has " + toText(mapEntry->second.channels));
    // The framebuffer would clamp and round into an image of integers, and drop what does not fit.
    const PixelFormat format = pOutput->pixelFormat();
    REFUSE_RUN_UNLESS(isFloat(format), "The output '" + name + "' is not of floats");
    REFUSE_RUN_UNLESS(nChannels(format) >= mapEntry->second.channels,
                      wrongChannelsText("output", name, nChannels(format), mapEntry->second.channels));
    return mapEntry->second;
}

/// An input as the run binds it; the image is null when the host gave none.
struct Input {
    const TarnString* pName;
    const ImageGPU* pImage;
    OGL::Texture::Filter filter;
};

/// Whether the run binds the input, and with what filter.
std::optional<OGL::Texture::Filter> bindingOf(const ImageInputType& input, Float16Filtering filtering) {
    if (input.sampleType == SampleType::unknown && !input.usedInPixelSize && !input.usedInPixelAspectRatio) return {};
    const bool bLinear = filtering == FLOAT16_FILTERING_IN_HARDWARE && input.sampleType != SampleType::nearest;
    return bLinear ? OGL::Texture::Filter::linear : OGL::Texture::Filter::nearest;
}

TarnVector<Input> checkedInputs(const KernelInterface& kernelInterface, Float16Filtering filtering,
                                const GPUInputOutputImageSet& images) {
    for (const auto& [name, pImage] : images.inputImages) {
        const auto input = kernelInterface.inputMap().find(name);
        REFUSE_RUN_UNLESS(input != kernelInterface.inputMap().end(), "The kernel has no input '" + name + "'");
        REFUSE_RUN_UNLESS(pImage, "The image for the input '" + name + "' is null");
        pImage->texture().requireItsContext("the input '" + name + "'");
        // The output is cleared before the first sample is taken.
        const bool bIsOutput = pImage == images.outputImages.begin()->second;
        REFUSE_RUN_UNLESS(!bIsOutput || input->second.sampleType == SampleType::unknown,
                          "The input '" + name + "' is given the output's image, which is cleared before it is read");
    }
    TarnVector<Input> inputs;
    for (const auto& [name, input] : kernelInterface.inputMap()) {
        const auto filter = bindingOf(input, filtering);
        if (!filter) continue;
        const auto given = images.inputImages.find(name);
        // A texture gives 0 for a channel that it lacks, and 1 for alpha; the CPU has no such channels at all.
        REFUSE_RUN_UNLESS(given == images.inputImages.end() || !given->second ||
                              nChannels(given->second->pixelFormat()) >= input.channels,
                          wrongChannelsText("input", name, nChannels(given->second->pixelFormat()), input.channels));
        inputs.push_back({&name, given != images.inputImages.end() ? given->second : nullptr, *filter});
    }
    return inputs;
}

/// "an image", "2 images".
TarnString countText(std::ptrdiff_t count, const char* one, const char* noun) {
    return count == 1 ? TarnString(one) + " " + noun : toText(count) + " " + noun + "s";
}

/// The texture units that a run takes beside unit 0, which it leaves to the host.
struct Units {
    std::ptrdiff_t nImages;
    std::ptrdiff_t nArrays;

    bool fit(int nUnits) const { return UniformBinder::kFirstTextureUnit + nImages + nArrays <= nUnits; }
};

/// One unit for each image that the shader samples, and one for each of its arrays. An image that is sampled in two
/// ways takes two units, two inputs of one image and one filter share one, and an input that is not given takes none.
/// Without the images, each input that the shader samples is taken to have an image of its own.
Units unitsTaken(const KernelInterface& kernelInterface, Float16Filtering filtering, const GlobalStems& stems,
                 const GPUInputOutputImageSet* pImages) {
    const auto mentions = [&](TQualifier qualifier, const TarnString& name) {
        return stems.contains(std::pair(qualifier, name));
    };
    std::ptrdiff_t nSampled = 0;
    TarnVector<std::pair<const ImageGPU*, OGL::Texture::Filter>> textures;
    for (const auto& [name, input] : kernelInterface.inputMap()) {
        const auto filter = bindingOf(input, filtering);
        if (!filter || !mentions(EvqGlobalInput, name)) continue;
        ++nSampled;
        if (!pImages) continue;
        const auto given = pImages->inputImages.find(name);
        if (given != pImages->inputImages.end() && given->second) textures.emplace_back(given->second, *filter);
    }
    std::ranges::sort(textures);
    const auto nImages = pImages ? std::distance(textures.begin(), std::ranges::unique(textures).begin()) : nSampled;
    std::ptrdiff_t nArrays = 0;
    for (const auto& [name, info] : kernelInterface.perPixelFunctionsParameterMap())
        nArrays += info.type().isArray() && mentions(EvqGlobalParameter, name);
    for (const auto& [name, type] : kernelInterface.perPixelFunctionsDependentMap())
        nArrays += type.isArray() && mentions(EvqGlobalDependent, name);
    return {nImages, nArrays};
}

/// Throws before anything is made or bound when the units of the context cannot take what the run takes.
void requireUnits(const Units& units, int nUnits) {
    if (units.fit(nUnits)) return;
    const auto& [nImages, nArrays] = units;
    TarnString sampled = nImages > 0 ? countText(nImages, "an", "image") : TarnString();
    if (nArrays > 0) sampled += (nImages > 0 ? " and " : "") + countText(nArrays, "an", "array");
    const TarnString message = "the kernel samples " + sampled + ", and this OpenGL context gives a fragment shader " +
                               countText(nUnits, "1", "texture unit") +
                               ", of which a run takes one for each but leaves unit 0 to the host";
    throw OGL::Exception(message.c_str());
}

}  // namespace

GLSLPerPixelRuntime::GLSLPerPixelRuntime(SharedPtr<const GLSLPerPixelCompiledFunctions> pCompiledFunctions)
    : pCompiledFunctions_(std::move(pCompiledFunctions)) {
    REFUSE_RUN_UNLESS(pCompiledFunctions_, "No compiled GLSL functions are given");
}

// Two threads that run the runtime first at once would each add the source, and no program would link.
void GLSLPerPixelRuntime::prepareShader() {
    std::call_once(shaderPrepared_, [&] {
        REFUSE_RUN_UNLESS(!pCompiledFunctions_->glslCode_.empty(), "The compiled GLSL functions hold no shader");
        shaderProgramProxy_.add(FragmentShaderSourceOGL(pCompiledFunctions_->glslCode_));
        ShaderManagerOGL::Instance().RegisterShaderProgram(&shaderProgramProxy_);
    });
}

// The profile and the units are the current context's: another that the host makes current may have others. Whether the
// driver compiles and links the shader holds in every context.
bool GLSLPerPixelRuntime::willRunInHardware() {
    const OGL::DriverTurn turn;
    // Without a context the question has no answer, and a remembered no would outlast the host's mistake.
    const OGL::ContextRecord::Pinned context;
    if (!context->hasCompatibilityProfile()) return false;
    // A run refuses such a kernel whatever the context.
    const KernelInterface::OutputMap& outputs = pCompiledFunctions_->kernelInterface_.outputMap();
    if (!std::ranges::all_of(outputs, [](const auto& output) { return isDrawable(output.second); })) return false;
    // The driver would refuse to link a shader of too many samplers.
    const GLSLPerPixelCompiledFunctions& compiled = *pCompiledFunctions_;
    const Units units = unitsTaken(compiled.kernelInterface_, compiled.float16Filtering_, compiled.stems_, nullptr);
    if (!units.fit(context->textureUnits())) return false;
    const std::lock_guard lock(answerMutex_);
    if (!linksShader_) {
        prepareShader();
        // The driver's refusal, with its log, is the answer; anything else, a lack of memory or a broken invariant,
        // is the caller's to hear.
        try {
            ShaderProgramProxyOGLAutoLock(shaderProgramProxy_).program();
            linksShader_ = true;
        } catch (const OGL::Exception&) {
            linksShader_ = false;
        }
    }
    return *linksShader_;
}

void GLSLPerPixelRuntime::run(const DataFlow::ParameterSet& parameters, const DataFlow::ParameterSet& dependents,
                              const SharedPtr<GPUInputOutputImageSet>& pImages) {
    // A run is one piece of work at the driver, and holds its turn through to the end, when its textures go back.
    const OGL::DriverTurn turn;
    // Without one, or in a context of another profile, the calls would do nothing, and the run would seem to succeed.
    const OGL::ContextRecord::Pinned context;
    OGL::requireCompatibilityProfile();
    prepareShader();
    const KernelInterface& kernelInterface = pCompiledFunctions_->kernelInterface_;
    // The driver would refuse to link a shader of too many samplers, without the numbers.
    const Units units =
        unitsTaken(kernelInterface, pCompiledFunctions_->float16Filtering_, pCompiledFunctions_->stems_, pImages.get());
    requireUnits(units, context->textureUnits());
    ShaderProgramProxyOGLAutoLock lock(shaderProgramProxy_);
    OGL::Program& linked = lock.program();
    REFUSE_RUN_UNLESS(pImages && pImages->pFramebuffer,
                      pImages ? "No framebuffer is given" : "No set of images is given");
    const ImageOutputType& outputType = checkedOutputType(kernelInterface, *pImages);
    const auto& [outputName, pOutput] = *pImages->outputImages.begin();
    pOutput->texture().requireItsContext("the output '" + outputName + "'");
    pImages->pFramebuffer->requireItsContext("the framebuffer");
    const TarnVector<Input> inputs = checkedInputs(kernelInterface, pCompiledFunctions_->float16Filtering_, *pImages);

    // Nothing is bound before this.
    const OGL::Uncaptured uncaptured;
    const OGL::Program::Use program(linked);
    UniformBinder binder(program, pCompiledFunctions_->stems_);
    for (const auto& [pName, pImage, filter] : inputs) binder.bindInput(*pName, pImage, filter);
    binder.describeOutput(outputName, *pOutput);
    for (const auto& [name, info] : kernelInterface.perPixelFunctionsParameterMap()) {
        binder.bindValue(EvqGlobalParameter, name, info.type(), parameters);
    }
    for (const auto& [name, type] : kernelInterface.perPixelFunctionsDependentMap()) {
        binder.bindValue(EvqGlobalDependent, name, type, dependents);
    }

    // A host's occlusion query of its own is refused before anything is drawn. A clear writes no samples.
    std::optional<OGL::SampleCount> drawn;
    if (pCompiledFunctions_->bDiscardsStoppedLoops_) drawn.emplace();
    const OGL::Framebuffer::Target target(*pImages->pFramebuffer, pOutput->texture(),
                                          static_cast<int>(outputType.index));
    target.clearToTransparentBlack();
    target.drawQuad();
    if (!drawn) return;

    // The kernel itself discards nothing, and the quad covers each pixel of the texture once.
    const std::uint64_t nPixels =
        std::uint64_t(pOutput->texture().width()) * std::uint64_t(pOutput->texture().height());
    const std::uint64_t nDrawn = drawn->finish();
    if (nDrawn == nPixels) return;
    TARN_CHECK(nDrawn < nPixels,
               "nDrawn <= nPixels: the GPU drew " + toText(nDrawn) + " of " + toText(nPixels) + " pixels");
    const TarnString message =
        "The GPU's driver stopped a loop early in " + toText(nPixels - nDrawn) + " of " + toText(nPixels) +
        " pixels: it runs at most " + toText(kDriverLoopRounds) +
        " rounds of loops in all for each group of pixels, the test that ends a loop counted as a round; "
        "run this kernel on the CPU";
    throw OGL::Exception(message.c_str());
}

}  // namespace Tarn::DazedIdarodar
