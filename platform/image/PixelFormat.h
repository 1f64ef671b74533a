#pragma once

#include <string>

namespace Tarn {

/// How a pixel lies in memory: one to four interleaved channels of one kind. Hosts store these numbers.
enum PixelFormat : int {
    PIXEL_FORMAT_BYTE1 = 1,
    PIXEL_FORMAT_BYTE2 = 2,
    PIXEL_FORMAT_BYTE3 = 9,
    PIXEL_FORMAT_BYTE4 = 12,
    // Sixteen bits, with 32768 for full intensity.
    PIXEL_FORMAT_SHORT1 = 5,
    PIXEL_FORMAT_SHORT2 = 6,
    PIXEL_FORMAT_SHORT3 = 10,
    PIXEL_FORMAT_FLOAT1 = 7,
    PIXEL_FORMAT_FLOAT2 = 8,
    PIXEL_FORMAT_FLOAT3 = 11,
    PIXEL_FORMAT_FLOAT4 = 14,
    PIXEL_FORMAT_HALF1 = 15,
    PIXEL_FORMAT_HALF2 = 16,
    PIXEL_FORMAT_HALF3 = 17,
    PIXEL_FORMAT_HALF4 = 18,
    PIXEL_FORMAT_UNDEFINED = 19,
};

// All of these throw for a format that is not defined.

/// True of half floats too.
bool isFloat(PixelFormat format);
int nChannels(PixelFormat format);
int channelSizeBytes(PixelFormat format);
int pixelSizeBytes(PixelFormat format);

/// What a host is told of a number that names no format.
std::string undefinedFormatText(PixelFormat format);

/// The format with that many 32-bit float channels.
PixelFormat floatPixelFormat(int nChannels);

}  // namespace Tarn
