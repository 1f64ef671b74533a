#include <gtest/gtest.h>

#include "platform/image/ImageCPU.h"
#include "support/Expect.h"

namespace Tarn {
namespace {

using Test::internalErrorOf;

TEST(Images, SayWhatIsWrongWithTheirSizeOrFormat) {
    const std::string undefined = "!\"PIXEL_FORMAT_UNDEFINED\": ";
    const std::pair<std::function<void()>, std::string> kCases[] = {
        {[] { ImageCPU(0, 5, PIXEL_FORMAT_FLOAT4); }, "width > 0 && height > 0: an image of 0 x 5 pixels has none"},
        {[] { ImageCPU(3, -1, PIXEL_FORMAT_BYTE1); }, "width > 0 && height > 0: an image of 3 x -1 pixels has none"},
        {[] { ImageCPU(2, 2, static_cast<PixelFormat>(3)); }, undefined + "3 is no pixel format"},
        {[] { ImageCPU(2, 2, PIXEL_FORMAT_UNDEFINED); }, undefined + "19 is no pixel format"},
        {[] { nChannels(static_cast<PixelFormat>(-1)); }, undefined + "-1 is no pixel format"},
        {[] { ImageCPU(4, 4, PIXEL_FORMAT_FLOAT4, nullptr, 4); },
         "pPixels: an image over a buffer was given a null buffer"},
        {[] {
             float buffer[32];
             ImageCPU(4, 4, PIXEL_FORMAT_FLOAT4, buffer, 2);
         },
         "physicalWidth >= width: a row length of 2 pixels is below the width of 4"},
    };
    for (const auto& [make, expected] : kCases) EXPECT_EQ(internalErrorOf(make), expected);
}

}  // namespace
}  // namespace Tarn
