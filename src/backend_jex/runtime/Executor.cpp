#include "backend_jex/runtime/Executor.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "JexShaderCompiler/sampling/RowFunctions.h"
#include "JexShaderCompiler/sampling/Samplers.h"
#include "JexShaderCompiler/support/CpuFeatures.h"
#include "backend_utils/RunRefusal.h"
#include "common/NumberText.h"
#include "platform/core/Exceptions.h"
#include "platform/os/Caches.h"
#include "platform/os/FloatingPointMode.h"

namespace Tarn::DazedIdarodar {
namespace {

unsigned bytesPerChannel(const JEXImageDesc& image) {
    return image.nChannels > 0 ? image.pixelSize / image.nChannels : 0;
}

JEXRowFunctions rowFunctionsFor(const JEXImageDesc& image, const JEXRect& rect, bool bSSE41) {
    REFUSE_RUN_UNLESS(rect.liesIn(image), regionLeavesImageText(rect, image));
    const JEXRowFunctions functions = jexFindRowFunctions(bytesPerChannel(image), image.nChannels, bSSE41);
    TARN_CHECK(functions.writer, "No routine reads or writes this pixel format");
    return functions;
}

/// What the last level of cache can keep for one core. Some systems report the cache of a whole socket, or none,
/// and one core's share is seldom above 32 MiB.
int64_t cacheBytes() {
    static const int64_t bytes = [] {
        constexpr int64_t kMostForOneCore = int64_t{32} << 20;
        const auto reported = static_cast<int64_t>(OS::lastLevelCacheBytes());
        return reported > 0 ? std::min(reported, kMostForOneCore) : kMostForOneCore;
    }();
    return bytes;
}

std::byte* pixelAddress(const JEXImageDesc& image, int64_t x, int64_t y) {
    return static_cast<std::byte*>(image.pData) + y * image.rowStride + x * image.pixelSize;
}

uint32_t floatBits(int64_t value) {
    return std::bit_cast<uint32_t>(static_cast<float>(value));
}

JEXEntryPoint entryPointOf(const WGFShaderCompiler::CCodeContainer& code) {
    TARN_CHECK(code.getEntryPoint(), "getEntryPoint()");
    return code.getEntryPoint();
}

/// Every run of generated code starts here. The code is SSE, and upper halves of the vector registers that a host's
/// wide-vector code left in use (a GL driver's, say, on this thread) would make each of its instructions wait.
void enterGeneratedCode(JEXEntryPoint entryPoint, void* pDataBlock) {
    clearUpperVectorHalves();
    entryPoint(pDataBlock);
}

/// Where code that writes pixels of three floats itself puts a row for an output of four: whole groups of its own
/// pixels, which are then widened into the output with a fourth channel of zero, as a row writer writes the channel
/// that a kernel leaves alone. Code that writes four floats has an output of four.
class NarrowRow {
public:
    NarrowRow(const JEXImageDesc& output, const JEXRect& rect, int codeChannels)
        : bUsed_(codeChannels != 0 && codeChannels != output.nChannels), width_(int64_t{rect.x1} - rect.x0) {
        if (!bUsed_) return;
        TARN_CHECK(codeChannels == 3 && output.nChannels == 4 && output.pixelSize == 4 * int{sizeof(float)},
                   "The output has " + toText(output.nChannels) + " channels in " + toText(output.pixelSize) +
                       " bytes, where the code writes pixels of " + toText(codeChannels) + " floats");
        const int64_t groups = std::max<int64_t>((width_ + kJEXPixelsPerGroup - 1) / kJEXPixelsPerGroup, 1);
        floats_.resize(static_cast<size_t>(groups * kJEXPixelsPerGroup * 3));
    }

    bool isUsed() const { return bUsed_; }
    void* pixels() { return floats_.data(); }

    void widenInto(std::byte* pRow) const {
        // Four pixels at a time: three vectors of x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3 make four of x y z 0.
        const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        const auto store = [&](int64_t x, __m128 pixel) {
            _mm_storeu_ps(reinterpret_cast<float*>(pRow + x * kPixelBytes), _mm_and_ps(pixel, xyz));
        };
        const float* pNarrow = floats_.data();
        int64_t x = 0;
        for (; x + kJEXPixelsPerGroup <= width_; x += kJEXPixelsPerGroup, pNarrow += 3 * kJEXPixelsPerGroup) {
            const __m128 a = _mm_loadu_ps(pNarrow), b = _mm_loadu_ps(pNarrow + 4), c = _mm_loadu_ps(pNarrow + 8);
            const __m128 x1x1y1z1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 3, 3));
            store(x, a);
            store(x + 1, _mm_shuffle_ps(x1x1y1z1, x1x1y1z1, _MM_SHUFFLE(3, 3, 2, 0)));
            store(x + 2, _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 0, 3, 2)));
            store(x + 3, _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 2, 1)));
        }
        for (; x < width_; ++x, pNarrow += 3) {
            const float pixel[] = {pNarrow[0], pNarrow[1], pNarrow[2], 0.0f};
            std::memcpy(pRow + x * kPixelBytes, pixel, sizeof pixel);
        }
    }

private:
    static constexpr int64_t kPixelBytes = 4 * sizeof(float);

    bool bUsed_;
    int64_t width_;
    TarnVector<float> floats_;
};

}  // namespace

int channelsWrittenByTheCode(WGFShaderCompiler::OptionFlags options) {
    using namespace WGFShaderCompiler;
    return options & OPT_INLINE_OUTPUT_FLOAT4 ? 4 : options & OPT_INLINE_OUTPUT_FLOAT3 ? 3 : 0;
}

bool writesAroundCaches(const JEXImageDesc& output, const JEXRect& rect) {
    constexpr int64_t kFourFloats = 4 * sizeof(float), kAlignment = 16;
    if (output.pixelSize != kFourFloats || output.nChannels != 4) return false;
    if (reinterpret_cast<uintptr_t>(output.pData) % kAlignment != 0 || output.rowStride % kAlignment != 0) return false;
    const int64_t bytes = (int64_t{rect.x1} - rect.x0) * (int64_t{rect.y1} - rect.y0) * kFourFloats;
    return bytes > cacheBytes();
}

int executeKernelOverRect(JEXRuntimeContext& context, const JEXRect& rect, const JEXImageDesc& output,
                          const JEXImageDesc& input, const WGFShaderCompiler::CCodeContainer& code, bool bReadInput,
                          bool bSIMDOptimizedBuffers, int codeOutputChannels) {
    if (!context.isSOA()) return 0;
    const JEXEntryPoint entryPoint = entryPointOf(code);
    const bool bSSE41 = bSIMDOptimizedBuffers && hasSSE41();
    const JEXRowWriteFn writer = rowFunctionsFor(output, rect, bSSE41).writer;
    const JEXRowReadFn reader =
        bReadInput && input.nChannels > 0 ? rowFunctionsFor(input, rect, bSSE41).reader : nullptr;
    NarrowRow narrowRow(output, rect, codeOutputChannels);

    int32_t exceptionFlag = 0;
    JEXRowCursor cursor{.m_xEnd = rect.x1,
                        .m_nOutChannels = output.nChannels,
                        .m_nInChannels = input.nChannels,
                        .m_pContext = &context,
                        .m_bWriteAroundCaches = !narrowRow.isUsed() && writesAroundCaches(output, rect)};
    context.setExceptionFlagAddress(&exceptionFlag);
    context.SOAData().setRowFunctions(&cursor, writer, reader);
    // Channels that the image has and the kernel lacks are written as zero.
    *context.SOAOutputRegister(0) = {};

    JEXSOARegister& position = *context.SOAInputRegister(0) = {};
    for (uint32_t lane = 0; lane < kJEXPixelsPerGroup; ++lane)
        position.components[0].lanes[lane] = floatBits(int64_t{rect.x0} + lane);

    const OS::KernelFloatingPointMode floatingPointMode;
    for (int y = rect.y0; y < rect.y1; ++y) {
        position.components[1] = JEXVector::broadcast(floatBits(y));
        cursor.m_x = rect.x0;
        std::byte* const pRow = pixelAddress(output, rect.x0, y);
        cursor.m_pOut = narrowRow.isUsed() ? narrowRow.pixels() : pRow;
        if (reader) cursor.m_pIn = pixelAddress(input, rect.x0, y);
        enterGeneratedCode(entryPoint, context.dataBlock());
        if (narrowRow.isUsed()) narrowRow.widenInto(pRow);
    }
    // Whatever reads the rows next, on any thread, sees them whole.
    if (cursor.m_bWriteAroundCaches) _mm_sfence();
    return exceptionFlag;
}

int executeOnce(JEXRuntimeContext& context, const WGFShaderCompiler::CCodeContainer& code) {
    int32_t exceptionFlag = 0;
    context.setExceptionFlagAddress(&exceptionFlag);
    const OS::KernelFloatingPointMode floatingPointMode;
    enterGeneratedCode(entryPointOf(code), context.dataBlock());
    return exceptionFlag;
}

void throwIfFailed(int exceptionFlag) {
    if (exceptionFlag) throw CPURuntimeException(CPURuntimeException::ExceptionCondition::divisionByZero);
}

JEXResourceDesc describeResource(const JEXImageDesc& image) {
    const unsigned channelSize = bytesPerChannel(image);
    const JEXSamplerPair* pSamplers = jexFindSamplers(channelSize, image.nChannels, hasSSE41());
    TARN_CHECK(pSamplers, "false");
    // Samplers compute four byte offsets at once, in 32 bits each.
    REFUSE_RUN_UNLESS(image.rowStride * image.height <= INT_MAX, "An input image must be smaller than 2 GiB");

    const bool bFloats = channelSize == sizeof(float);
    return {
        .m_width = static_cast<uint64_t>(image.width),
        .m_height = static_cast<uint64_t>(image.height),
        .m_bitsPerPixel = static_cast<uint64_t>(image.pixelSize) * CHAR_BIT,
        .m_pfnSampleNearest = pSamplers->nearest,
        .m_pfnSampleBilinear = pSamplers->bilinear,
        .m_pData = image.pData,
        .m_nChannels = static_cast<uint32_t>(image.nChannels),
        .m_bytesPerChannel = channelSize,
        .m_formatKind = bFloats,
        .m_scale = bFloats ? 1.0f : 1.0f / 255.0f,
        .m_rowStride = JEXVector::broadcast(static_cast<uint32_t>(image.rowStride)),
        .m_pixelSize = JEXVector::broadcast(image.pixelSize),
    };
}

TarnString regionLeavesImageText(double x0, double y0, double x1, double y1, const JEXImageDesc& image) {
    // Ten digits show every int exactly.
    const auto point = [](double x, double y) {
        return "(" + toGeneralText(x, 10) + ", " + toGeneralText(y, 10) + ")";
    };
    return "The region leaves the image: the region from " + point(x0, y0) + " to " + point(x1, y1) +
           " does not lie within the image of " + toText(image.width) + " x " + toText(image.height) + " pixels";
}

}  // namespace Tarn::DazedIdarodar
