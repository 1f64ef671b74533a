#pragma once

#include <cstdint>

namespace WGFShaderCompiler {

/// How the shape of the code is chosen.
enum class CompileMode : int32_t {
    automaticOnePixel,  ///< Scalar or Packed, whichever is cheaper.
    scalar,
    packed,
    preferSOA,  ///< SOA, unless a call is left after inlining or the program is a geometry program.
    automatic,  ///< The cheapest of the three.
};

}  // namespace WGFShaderCompiler
