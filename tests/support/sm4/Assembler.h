#pragma once

#include <string_view>

#include "JexShaderCompiler/sm4/SM4Instruction.h"

namespace sm4test {

/// Turns text into records. Statements end at a semicolon or a line end, and the temporaries declare themselves.
///
///     dcl_indexable_temp x0[4]; dcl_constantBuffer cb0[8]; dcl_resource t0, 3; icb 1, 2, 3.5, 0x10
///     mad_sat r0.xy, v0.yx, -|cb0[r1.x + 2].z|, l(1.0, 2.0, 3, 0x10)
///     if_nz r0.x; idiv o0, null, x0[r0.y], 7; endif
///     sample_l r2, r0, t0, s0, 0; resinfo_uint o1, 0, t0; call L1
///
/// A number is a float if it has a point or is "inf" or "nan". A short swizzle repeats its last letter.
/// Throws std::invalid_argument.
D3D10ShaderInstruction::SM4Program assemble(std::string_view text);

}  // namespace sm4test
