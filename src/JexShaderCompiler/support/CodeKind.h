#pragma once

#include <cstdint>

namespace WGFShaderCompiler {

/// The shape of generated code.
enum class CodeKind : uint32_t {
    none,
    scalar,  ///< One pixel, one component in each operation.
    packed,  ///< One pixel, its four components in one register.
    soa,     ///< Four pixels, one component of each in one register.
};

constexpr uint32_t pixelsPerIteration(CodeKind kind) {
    return kind == CodeKind::soa ? 4 : kind == CodeKind::scalar || kind == CodeKind::packed ? 1 : 0;
}

}  // namespace WGFShaderCompiler
