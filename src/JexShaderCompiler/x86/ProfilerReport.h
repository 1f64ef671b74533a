#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace WGFShaderCompilerEncoder {

/// What a profiler calls code that has no module name.
enum class CodeCategory : uint32_t {
    unknown,
    inputMapper,
    outputMapper,
    soaUnpacker,
    streamOutputMapper,
    resourceView,
    vertexShader,
    geometryShader,
};

/// The answers of formatBounded.
inline constexpr uint32_t kFormatted = 0;
inline constexpr uint32_t kFormatInvalidSize = 0x80070057;
inline constexpr uint32_t kFormatTruncated = 0x8007007a;

/// Formats into a buffer of `size` bytes, of which the text keeps at most size - 1 and a terminating NUL. A size of 0
/// or beyond what a signed 32-bit count holds writes nothing.
[[gnu::format(printf, 3, 4)]] uint32_t formatBounded(char* buffer, size_t size, const char* format, ...);

/// The category's name followed by the compile number, cut to what a profiler's name holds.
std::string codeCategoryName(CodeCategory category, uint32_t compileNumber);

/// Announces generated code to a sampling profiler, if one is at work. Never fails.
void reportCodeToProfiler(std::string_view name, std::span<const uint8_t> code);

}  // namespace WGFShaderCompilerEncoder
