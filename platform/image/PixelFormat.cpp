/*
 * Answers questions about pixel formats from one table, so a new format needs a row there. The
 * lookups by format end in `layoutOf`, which fails for a number that has no row.
 */
#include "platform/image/PixelFormat.h"

#include <string>

#include "platform/core/Exceptions.h"

namespace Tarn {
namespace {

struct Layout {
    PixelFormat format;
    int nChannels;
    // In bytes, for one channel.
    int channelSize;
    bool bFloat;
};

// clang-format off
constexpr Layout kLayouts[] = {
    {PIXEL_FORMAT_FLOAT1, 1, 4, true},  {PIXEL_FORMAT_FLOAT2, 2, 4, true},
    {PIXEL_FORMAT_FLOAT3, 3, 4, true},  {PIXEL_FORMAT_FLOAT4, 4, 4, true},
    {PIXEL_FORMAT_HALF1, 1, 2, true},   {PIXEL_FORMAT_HALF2, 2, 2, true},
    {PIXEL_FORMAT_HALF3, 3, 2, true},   {PIXEL_FORMAT_HALF4, 4, 2, true},
    {PIXEL_FORMAT_BYTE1, 1, 1, false},  {PIXEL_FORMAT_BYTE2, 2, 1, false},
    {PIXEL_FORMAT_BYTE3, 3, 1, false},  {PIXEL_FORMAT_BYTE4, 4, 1, false},
    {PIXEL_FORMAT_SHORT1, 1, 2, false}, {PIXEL_FORMAT_SHORT2, 2, 2, false},
    {PIXEL_FORMAT_SHORT3, 3, 2, false},
};
// clang-format on

const Layout& layoutOf(PixelFormat format) {
    for (const Layout& layout : kLayouts) {
        if (layout.format == format) return layout;
    }
    // Reached by `PIXEL_FORMAT_UNDEFINED` and by any other number that was cast to the enum.
    TARN_FAIL(undefinedFormatText(format));
}

}  // namespace

bool isFloat(PixelFormat format) {
    return layoutOf(format).bFloat;
}

int nChannels(PixelFormat format) {
    return layoutOf(format).nChannels;
}

int channelSizeBytes(PixelFormat format) {
    return layoutOf(format).channelSize;
}

int pixelSizeBytes(PixelFormat format) {
    // Three half channels make 3 * 2 = 6 bytes.
    return nChannels(format) * channelSizeBytes(format);
}

std::string undefinedFormatText(PixelFormat format) {
    return "!\"PIXEL_FORMAT_UNDEFINED\": " + std::to_string(static_cast<int>(format)) + " is no pixel format";
}

PixelFormat floatPixelFormat(int nChannels) {
    for (const Layout& layout : kLayouts) {
        // The size alone picks out the floats, since no other kind in the table has channels of
        // four bytes: 3 gives `PIXEL_FORMAT_FLOAT3`.
        if (layout.nChannels == nChannels && layout.channelSize == sizeof(float)) return layout.format;
    }
    // A count of 0 or 5 matches no row and ends here.
    TARN_FAIL("1 <= nChannels && nChannels <= 4");
}

}  // namespace Tarn
