#pragma once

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

std::string codeCategoryName(CodeCategory category, uint32_t compileNumber);

/// Announces generated code to a sampling profiler, if one is at work. Never fails.
void reportCodeToProfiler(std::string_view name, std::span<const uint8_t> code);

}  // namespace WGFShaderCompilerEncoder
