#include "backend_jex/runtime/JEXPerPixelRuntime.h"

#include <climits>
#include <ostream>

#include "JexShaderCompiler/x86/Disassembly.h"
#include "backend_jex/engine/JEXHost.h"
#include "backend_jex/engine/JEXRuntimeContextLRB.h"
#include "backend_jex/engine/Progress.h"
#include "backend_jex/runtime/Executor.h"
#include "backend_utils/RunRefusal.h"
#include "common/NumberText.h"
#include "kernel/Kernel.h"

namespace Tarn::DazedIdarodar {
namespace {

JEXImageDesc describe(const ImageCPU& image) {
    return {
        .width = image.width(),
        .height = image.height(),
        .rowStride = static_cast<int64_t>(image.rowBytes()),
        .nChannels = nChannels(image.pixelFormat()),
        .pixelSize = pixelSizeBytes(image.pixelFormat()),
        .pData = const_cast<void*>(image.data()),
    };
}

JEXRect rectOf(const PositionExtentInImageSpace& region) {
    const auto [position, extent] = region;
    REFUSE_RUN_UNLESS(extent[0] >= 0 && extent[1] >= 0, "The region of " + toText(extent[0]) + " x " +
                                                            toText(extent[1]) + " pixels at (" + toText(position[0]) +
                                                            ", " + toText(position[1]) + ") has a negative extent");
    const auto end = [&](int axis) {
        return static_cast<int32_t>(std::min<int64_t>(int64_t{position[axis]} + extent[axis], INT_MAX));
    };
    return {position[0], position[1], end(0), end(1)};
}

struct FormatRow {
    std::initializer_list<PixelFormat> formats;
    uint32_t kind;
    float scale;
};

// clang-format off
const FormatRow kFormatRows[] = {
    {{PIXEL_FORMAT_BYTE1, PIXEL_FORMAT_BYTE2, PIXEL_FORMAT_BYTE3, PIXEL_FORMAT_BYTE4}, kIntegerChannels, 1.0f / 255},
    {{PIXEL_FORMAT_SHORT1, PIXEL_FORMAT_SHORT2, PIXEL_FORMAT_SHORT3},                kIntegerChannels, 1.0f / 32768},
    {{PIXEL_FORMAT_FLOAT1, PIXEL_FORMAT_FLOAT2, PIXEL_FORMAT_FLOAT3, PIXEL_FORMAT_FLOAT4}, kFloatChannels, 1.0f},
    {{PIXEL_FORMAT_HALF1, PIXEL_FORMAT_HALF2, PIXEL_FORMAT_HALF3, PIXEL_FORMAT_HALF4}, kHalfFloatChannels, 1.0f},
};
// clang-format on

const FormatRow* rowOf(PixelFormat format) {
    for (const FormatRow& row : kFormatRows) {
        if (std::ranges::find(row.formats, format) != row.formats.end()) return &row;
    }
    return nullptr;
}

/// Only floats of 32 bits reach the samplers and row functions; the other formats are refused before anything runs,
/// here and in the test engine alike.
void checkFormat(const char* kind, const TarnString& name, const ImageCPU& image) {
    const PixelFormat format = image.pixelFormat();
    REFUSE_RUN_UNLESS(isFloat(format), TarnString("The ") + kind + " '" + name +
                                           "' is not of floats, and the CPU reads and writes floats of 32 bits only");
    REFUSE_RUN_UNLESS(pixelFormatKind(format) == kFloatChannels,
                      TarnString("The ") + kind + " '" + name + "' is of 16-bit floats, which only the GPU reads");
}

/// Code for padded rows has the size of an input's pixel built in; other code takes more channels than it reads. An
/// output may always have more channels than the kernel writes.
TarnString wrongChannelsText(const char* kind, const TarnString& name, int given, int declared, bool bExactly) {
    return TarnString("The ") + kind + " '" + name + "' has the wrong number of channels: " + toText(given) +
           ", where the kernel's code takes " + (bExactly ? "exactly " : "at least ") + toText(declared);
}

/// Which image keeps code for padded rows from running: the first packed one, or else those of the set-up.
TarnString packedImageText(const CPUInputOutputImageSet& images) {
    const auto describePacked = [](const char* kind, const TarnString& name, const ImageCPU& image) {
        return TarnString("the ") + kind + " '" + name + "' is packed, rows of " + toText(image.width()) +
               " pixels of " + toText(nChannels(image.pixelFormat())) +
               " channels, where the code wants its rows padded to a multiple of four pixels";
    };
    for (const auto& [name, pImage] : images.inputImages)
        if (!pImage->isInSIMDOptimizedFormat()) return describePacked("input", name, *pImage);
    for (const auto& [name, pImage] : images.outputImages)
        if (!pImage->isInSIMDOptimizedFormat()) return describePacked("output", name, *pImage);
    return "the values were set with packed images, and must be set again with these";
}

/// The bytes of a rectangle of pixels: `rows` runs of `rowBytes`, `stride` apart from `first` on.
struct PixelBytes {
    uintptr_t first;
    int64_t rowBytes;
    int64_t stride;
    int64_t rows;

    bool isEmpty() const { return rows <= 0 || rowBytes <= 0; }
    uintptr_t end() const { return first + static_cast<uintptr_t>((rows - 1) * stride + rowBytes); }
};

/// Only the part of the rectangle that lies in the image.
PixelBytes bytesOf(const JEXImageDesc& image, const JEXRect& rect) {
    const int64_t x0 = std::max(rect.x0, 0), y0 = std::max(rect.y0, 0);
    const int64_t x1 = std::min(rect.x1, image.width), y1 = std::min(rect.y1, image.height);
    return {
        reinterpret_cast<uintptr_t>(image.pData) + static_cast<uintptr_t>(y0 * image.rowStride + x0 * image.pixelSize),
        (x1 - x0) * image.pixelSize, image.rowStride, y1 - y0};
}

/// Whether a byte lies in both, row by row: views of one buffer may interleave their rows, or stand side by side.
bool share(PixelBytes a, PixelBytes b) {
    if (a.isEmpty() || b.isEmpty() || a.first >= b.end() || b.first >= a.end()) return false;
    if (a.rows > b.rows) std::swap(a, b);
    // Rows start further on each time, so of b's rows that end after a row of a starts, the first starts soonest.
    const auto startOf = [&](int64_t row) { return b.first + static_cast<uintptr_t>(row * b.stride); };
    for (int64_t row = 0; row < a.rows; ++row) {
        const uintptr_t start = a.first + static_cast<uintptr_t>(row * a.stride), end = start + a.rowBytes;
        const int64_t past = static_cast<int64_t>(start) - static_cast<int64_t>(b.first) - b.rowBytes;
        const int64_t first = past < 0 ? 0 : b.stride > 0 ? past / b.stride + 1 : b.rows;
        if (first < b.rows && startOf(first) < end) return true;
    }
    return false;
}

/// Whether each pixel of one lies where the same pixel of the other does, and stands for the same place.
bool samePixels(const ImageCPU& a, const ImageCPU& b) {
    return a.data() == b.data() && a.rowBytes() == b.rowBytes() && a.pixelFormat() == b.pixelFormat() &&
           a.offset() == b.offset() && a.pixelExtent() == b.pixelExtent();
}

/// Code in the test engine needs no context in this process.
JEXContextInfo localContextInfo(const JEXPerPixelCompiledFunctions& functions) {
    return functions.pHost() ? JEXContextInfo() : functions.getContextInfo();
}

}  // namespace

uint32_t pixelFormatKind(PixelFormat format) {
    const FormatRow* pRow = rowOf(format);
    TARN_CHECK(pRow, undefinedFormatText(format));
    return pRow->kind;
}

float pixelFormatScale(PixelFormat format) {
    const FormatRow* pRow = rowOf(format);
    TARN_CHECK(pRow || format != PIXEL_FORMAT_UNDEFINED, undefinedFormatText(format));
    TARN_CHECK(pRow, "Not implemented: ePixelFormat in pixelExtent(). " + toText(static_cast<int>(format)) +
                         " is no pixel format");
    return pRow->scale;
}

JEXPerPixelRuntime::JEXPerPixelRuntime(const JEXPerPixelRuntimeInit& init)
    : JEXRuntimeBase(true, localContextInfo(*init.pCompiledFunctions())),
      init_(init),
      pCompiledFunctions_(init.pCompiledFunctions()) {}

void JEXPerPixelRuntime::run(const SharedPtr<const CPUInputOutputImageSet>& pImages,
                             const PositionExtentInImageSpace& region) {
    const SoleRun sole(*this);
    CPUInputOutputImageSet::checkWellFormed(pImages, *pCompiledFunctions_);
    const CPUInputOutputImageSet& images = *pImages;
    const JEXRect rect = rectOf(region);
    REFUSE_RUN_UNLESS(init_.pCompiledFunctions() == pCompiledFunctions_, "The set-up is now that of another kernel");
    const JEXConstantContext& constants = *init_.getConstantData();

    const bool bPointwise = canRunPointwise(images, rect);
    const JEXFunction& function = bPointwise ? *pCompiledFunctions_->pPointwise() : pCompiledFunctions_->general();
    // These need not be the images that the set-up saw.
    const bool bSIMDBuffers = init_.getAllUsingSIMDOptsSafe() && images.isInSIMDOptimizedFormat();
    REFUSE_RUN_UNLESS(!function.bSIMDOptimized() || bSIMDBuffers,
                      "The kernel was compiled for SIMD-optimised images: " + packedImageText(images));
    checkImages(images, function);
    checkInPlace(images, rect);
    if (pCompiledFunctions_->pHost()) return ExecuteOnLRB(images, rect, bPointwise);

    bindConstants(constants, rect);
    SetupSamplerResources(images);
    Execute(images, rect, function, bPointwise, bSIMDBuffers);
}

void JEXPerPixelRuntime::Execute(const CPUInputOutputImageSet& images, const JEXRect& rect, const JEXFunction& function,
                                 bool bPointwise, bool bSIMDBuffers) {
    const JEXImageDesc input = bPointwise ? describe(*images.inputImages.begin()->second) : JEXImageDesc();
    throwIfFailed(executeKernelOverRect(*m_pContext, rect, describe(images.output()), input, function.code(),
                                        bPointwise, bSIMDBuffers, channelsWrittenByTheCode(function.compileFlags)));
}

/// Point-wise code takes pixel (x, y) of the output from pixel (x, y) of the input, unchecked.
bool JEXPerPixelRuntime::canRunPointwise(const CPUInputOutputImageSet& images, const JEXRect& rect) const {
    if (!pCompiledFunctions_->pPointwise() || images.inputImages.size() != 1) return false;
    const auto& [name, pInput] = *images.inputImages.begin();
    // Nobody checks the channels of an input that the kernel does not sample.
    return resourceSlot(name, images) && pCompiledFunctions_->general().findRegister(name)->mRead &&
           images.output().pixelExtent() == float2(1) && init_.getAllPixelSize11() && init_.getAllOffset00() &&
           rect.liesIn(describe(*pInput));
}

void JEXPerPixelRuntime::checkImages(const CPUInputOutputImageSet& images, const JEXFunction& function) const {
    for (const auto& [name, pImage] : images.inputImages) checkFormat("input", name, *pImage);
    for (const auto& [name, pImage] : images.outputImages) checkFormat("output", name, *pImage);
    TARN_CHECK(images.inputImages.size() <= m_numTextures, "inputImages.size() <= numResources");

    // An output may have more channels than the kernel writes, which are then 0, but never fewer. Code for SIMD
    // buffers reads its inputs with the size of a pixel built in.
    const auto channelsOf = [](const ImageCPU& image) { return nChannels(image.pixelFormat()); };
    const KernelInterface& kernel = pCompiledFunctions_->pKernel()->kernelInterface();
    for (const auto& [name, output] : kernel.outputMap()) {
        const int channels = channelsOf(images.output());
        REFUSE_RUN_UNLESS(channels >= output.channels,
                          wrongChannelsText("output", name, channels, output.channels, false));
    }
    for (const auto& [name, input] : kernel.inputMap()) {
        const RegInfo* pResource = pCompiledFunctions_->general().findRegister(name);
        if (!pResource || !pResource->mRead) continue;
        const auto given = images.inputImages.find(name);
        REFUSE_RUN_UNLESS(given != images.inputImages.end(), "The input '" + name + "' is missing");
        const int channels = channelsOf(*given->second);
        REFUSE_RUN_UNLESS(function.bSIMDOptimized() ? channels == input.channels : channels >= input.channels,
                          wrongChannelsText("input", name, channels, input.channels, function.bSIMDOptimized()));
    }
}

// The code writes each group of pixels after it has read what it needs for them, and never reads them again, so only
// code that reads an input at the pixel that it writes alone may write over that input. A linear sample at outCoord()
// reads that pixel alone where coordinates fall exactly on centres, as they do with pixels of size 1 and no offset;
// elsewhere it also reads a neighbour, if only with a tiny weight, which a NaN written there would still spoil.
void JEXPerPixelRuntime::checkInPlace(const CPUInputOutputImageSet& images, const JEXRect& rect) const {
    const auto& [outputName, pOutput] = *images.outputImages.begin();
    const JEXImageDesc output = describe(*pOutput);
    const PixelBytes written = bytesOf(output, rect);
    for (const auto& [name, pInput] : images.inputImages) {
        const JEXImageDesc input = describe(*pInput);
        if (!share(written, bytesOf(input, {0, 0, input.width, input.height}))) continue;
        if (!resourceSlot(name, images) || !pCompiledFunctions_->general().findRegister(name)->mRead) continue;
        REFUSE_RUN_UNLESS(samePixels(*pInput, *pOutput), "The output '" + outputName + "' and the input '" + name +
                                                             "' share memory, but not pixel for pixel: the run would "
                                                             "read pixels that it has already written");
        // The code finds the pixels that it reads where the set-up placed the images, whatever these views say.
        REFUSE_RUN_UNLESS(init_.isPlacedAsTheOutput(name),
                          "The output '" + outputName + "' is also the input '" + name +
                              "', which the values were set for with pixels of another size or place than the "
                              "output's: the run would read pixels that it has already written");
        const bool bOnCentres = init_.getAllPixelSize11() && init_.getAllOffset00();
        REFUSE_RUN_UNLESS(!pCompiledFunctions_->inputsSampledAway().contains(name) &&
                              (bOnCentres || !pCompiledFunctions_->inputsSampledLinearly().contains(name)),
                          "The output '" + outputName + "' is also the input '" + name +
                              "', which the kernel samples away from the pixel that it writes: the run would read "
                              "pixels that it has already written");
    }
}

/// Nothing for an image that is no input of the kernel.
std::optional<uint32_t> JEXPerPixelRuntime::resourceSlot(const TarnString& input,
                                                         const CPUInputOutputImageSet& images) const {
    const RegInfo* pResource = pCompiledFunctions_->general().findRegister(input);
    if (!pResource || !pCompiledFunctions_->pKernel()->kernelInterface().inputMap().contains(input))
        return std::nullopt;

    const uint32_t slot = pResource->mStartOffset;
    TARN_CHECK(slot < m_numTextures, "regIdx < numResources");
    TARN_CHECK(slot < images.inputImages.size() && pResource->mRegType == SM4OperandType::resource,
               "(regI != pMap->end()) && (regIdx < inputImages.size()) && "
               "(regI->second.mRegType == D3D10_SB_OPERAND_TYPE_RESOURCE)");
    return slot;
}

uint32_t JEXPerPixelRuntime::rectangleSlot() const {
    return pCompiledFunctions_->general().findRegister(inDestIntRectRegisterName())->mStartOffset;
}

void JEXPerPixelRuntime::SetupSamplerResources(const CPUInputOutputImageSet& images) {
    for (const auto& [name, pImage] : images.inputImages) {
        const auto slot = resourceSlot(name, images);
        if (!slot) continue;
        JEXResourceDesc& resource = m_resources[*slot] = describeResource(describe(*pImage));
        resource.m_formatKind = pixelFormatKind(pImage->pixelFormat());
        resource.m_scale = pixelFormatScale(pImage->pixelFormat());
        m_pContext->setResourceDesc(m_resources, *slot);
    }
}

// For every run, because setting values may have moved the slots.
void JEXPerPixelRuntime::bindConstants(const JEXConstantContext& constants, const JEXRect& rect) {
    m_pContext->BindConstantBuffers(&constants);

    // Pixel k has every bound raised by k, the end of the row too, so that all four leave the loop together.
    const int32_t bounds[] = {rect.x0, rect.y0, rect.x1, rect.y1};
    for (uint32_t component = 0; component < std::size(bounds); ++component)
        for (uint32_t pixel = 0; pixel < kJEXPixelsPerGroup; ++pixel)
            m_rectangle.components[component].lanes[pixel] = bounds[component] + pixel;
    m_pContext->SOAData().m_pConstantBuffers[rectangleSlot()] = &m_rectangle;
}

void JEXPerPixelRuntime::SetupSamplerResourcesLRB(JEXRuntimeContextLRB& engine,
                                                  const CPUInputOutputImageSet& images) const {
    for (const auto& [name, pImage] : images.inputImages)
        if (const auto slot = resourceSlot(name, images)) engine.sendInput(*slot, describe(*pImage));
}

// Other runtimes may have used the engine since the last run, so it is told everything afresh.
void JEXPerPixelRuntime::ExecuteOnLRB(const CPUInputOutputImageSet& images, const JEXRect& rect,
                                      bool bPointwise) const {
    JEXRuntimeContextLRB engine(*pCompiledFunctions_->pHost());
    engine.BindConstantBuffers(init_.getConstantData());
    engine.bindRectangle(rectangleSlot(), rect);
    SetupSamplerResourcesLRB(engine, images);

    const JEXImageDesc output = describe(images.output());
    engine.run(bPointwise ? Engine::kPointwiseKernel : Engine::kGeneralKernel, rect, output);
    Engine::printProgress("HOST: JEX completed running kernel %s\n", pCompiledFunctions_->pKernel()->name().c_str());
    engine.fetchOutput(rect, output);
}

void JEXPerPixelRuntime::printDisasm(std::ostream& out) const {
    const auto print = [&](const char* heading, const JEXFunction& function, uint32_t kernelInEngine) {
        const auto& code = function.code();
        JEXHostBase* pHost = pCompiledFunctions_->pHost();
        out << heading << pCompiledFunctions_->pKernel()->name() << '\n'
            << (pHost ? pHost->disassemble(kernelInEngine)
                      : WGFShaderCompiler::disassembleToString(code.getCodeAddress(), code.getCodeSize()))
            << '\n';
    };
    print("Non-Pointwise ", pCompiledFunctions_->general(), Engine::kGeneralKernel);
    if (const JEXFunction* pPointwise = pCompiledFunctions_->pPointwise())
        print("Pointwise ", *pPointwise, Engine::kPointwiseKernel);
}

}  // namespace Tarn::DazedIdarodar
