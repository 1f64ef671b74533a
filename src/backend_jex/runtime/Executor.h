#pragma once

#include "JexShaderCompiler/runtime/RuntimeContext.h"
#include "JexShaderCompiler/support/CompileOptions.h"
#include "JexShaderCompiler/x86/CodeContainer.h"
#include "platform/core/Containers.h"

// The calls of generated code. Each answers the code's exception flag, which is zero when all went well. The code runs
// with denormals flushed to zero and no exception trapping, as it was folded, and the SSE control register is then
// left as it was found.

namespace Tarn::DazedIdarodar {

/// An image with interleaved channels.
struct JEXImageDesc {
    int32_t width = 0;
    int32_t height = 0;
    int64_t rowStride = 0;  ///< In bytes.
    int32_t nChannels = 0;
    int32_t pixelSize = 0;  ///< In bytes.
    void* pData = nullptr;
};

/// In the output's pixels; x1 and y1 lie outside.
struct JEXRect {
    int32_t x0, y0, x1, y1;

    bool liesIn(const JEXImageDesc& image) const {
        return 0 <= x0 && x0 <= x1 && x1 <= image.width && 0 <= y0 && y0 <= y1 && y1 <= image.height;
    }
};

/// "The region leaves the image", with the region's corners and the image's size.
TarnString regionLeavesImageText(double x0, double y0, double x1, double y1, const JEXImageDesc& image);
inline TarnString regionLeavesImageText(const JEXRect& rect, const JEXImageDesc& image) {
    return regionLeavesImageText(rect.x0, rect.y0, rect.x1, rect.y1, image);
}

/// The channels of the pixels that code compiled with these options writes itself, 0 where it leaves its output row
/// to a row writer.
int channelsWrittenByTheCode(WGFShaderCompiler::OptionFlags options);

/// Calls SOA code once for each row. With `bReadInput` the code streams through the same rectangle of `input`. Code
/// that writes `codeOutputChannels` itself may be given an output of more float channels, which it then writes as a
/// row writer would. Throws, before any code runs, when the rectangle leaves an image or no routine reads or writes
/// its pixels.
int executeKernelOverRect(JEXRuntimeContext& context, const JEXRect& rect, const JEXImageDesc& output,
                          const JEXImageDesc& input, const WGFShaderCompiler::CCodeContainer& code, bool bReadInput,
                          bool bSIMDOptimizedBuffers, int codeOutputChannels);

/// Whether code that writes the rectangle's rows itself may write them past the caches: the rows together are
/// larger than the caches could keep, and every pixel of four floats starts on a multiple of 16 bytes.
bool writesAroundCaches(const JEXImageDesc& output, const JEXRect& rect);

/// Calls one-pixel code.
int executeOnce(JEXRuntimeContext& context, const WGFShaderCompiler::CCodeContainer& code);

/// Turns a raised flag into a `CPURuntimeException`.
void throwIfFailed(int exceptionFlag);

/// What the samplers need to know of an input. Throws when none reads it.
JEXResourceDesc describeResource(const JEXImageDesc& image);

}  // namespace Tarn::DazedIdarodar
