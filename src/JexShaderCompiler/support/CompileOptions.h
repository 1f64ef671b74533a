/*
 * Defines the switches of one compile and the fixed-size record that carries them from a back end
 * to the JIT. A caller gets the defaults from the member initialisers, directly or through
 * initCompileOptions, and then changes single fields or bits.
 */
#pragma once

#include <cstdint>

namespace WGFShaderCompiler {

/// The bits of JEXCompileOptions::flags.
using OptionFlags = uint32_t;

// Each option is a single bit, so options combine with | and are cleared with & ~.
inline constexpr OptionFlags OPT_SHORTEN_BRANCHES = 0x00000001;
inline constexpr OptionFlags OPT_INLINE_SUBROUTINES = 0x00000002;
inline constexpr OptionFlags OPT_DROP_JUMPS_TO_NEXT = 0x00000004;
inline constexpr OptionFlags OPT_SKIP_SPECIAL_VALUE_CHECKS = 0x00000008;
inline constexpr OptionFlags OPT_ROTATE_LOOPS = 0x00000010;
inline constexpr OptionFlags OPT_CONSTANT_FOLDING = 0x00000020;
inline constexpr OptionFlags OPT_FLATTEN_IFS = 0x00000040;
inline constexpr OptionFlags OPT_EXPAND_CONDITIONAL_BREAKS = 0x00000080;
inline constexpr OptionFlags OPT_EXPAND_CONDITIONAL_CALLS = 0x00000100;
inline constexpr OptionFlags OPT_MEMORY_SOURCE_OPERANDS = 0x00000200;
inline constexpr OptionFlags OPT_REFOLD_CONDITIONAL_BRANCHES = 0x00000800;
inline constexpr OptionFlags OPT_FOLD_AND_UNROLL = 0x00001000;
inline constexpr OptionFlags OPT_IF_TO_MOVC = 0x00002000;
inline constexpr OptionFlags OPT_LOOP_INVARIANT_MOTION = 0x00008000;
inline constexpr OptionFlags OPT_SINK_NEGATIONS = 0x00010000;
inline constexpr OptionFlags OPT_SSE4_1 = 0x00020000;
inline constexpr OptionFlags OPT_STREAMS_PLANAR = 0x01000000;
inline constexpr OptionFlags OPT_INLINE_OUTPUT_FLOAT3 = 0x02000000;
inline constexpr OptionFlags OPT_INLINE_INPUT_FLOAT3 = 0x04000000;
inline constexpr OptionFlags OPT_INLINE_OUTPUT_FLOAT4 = 0x08000000;
inline constexpr OptionFlags OPT_INLINE_INPUT_FLOAT4 = 0x10000000;
inline constexpr OptionFlags OPT_INLINE_TEXEL_FETCH = 0x20000000;
inline constexpr OptionFlags OPT_ELIMINATE_DEAD_STORES = 0x40000000;

/// The bits that state facts about a kernel's images, and so are only set for images known to fit them.
inline constexpr OptionFlags kImageLayoutOptions = OPT_STREAMS_PLANAR | OPT_INLINE_OUTPUT_FLOAT3 |
                                                   OPT_INLINE_INPUT_FLOAT3 | OPT_INLINE_OUTPUT_FLOAT4 |
                                                   OPT_INLINE_INPUT_FLOAT4 | OPT_INLINE_TEXEL_FETCH;

// Starts from every bit but the top one, so it also holds kImageLayoutOptions and bits without a
// name here, such as 0x00000400. Taking out 0x8 and 0x8000 gives 0x7fff7ff7.
inline constexpr OptionFlags kDefaultOptions =
    0x7fffffff & ~(OPT_SKIP_SPECIAL_VALUE_CHECKS | OPT_LOOP_INVARIANT_MOTION);
static_assert(kDefaultOptions == 0x7fff7ff7);

}  // namespace WGFShaderCompiler

/// What a back end tells the JIT about one compile.
struct JEXCompileOptions {
    uint32_t size = sizeof(JEXCompileOptions);
    WGFShaderCompiler::OptionFlags flags = WGFShaderCompiler::kDefaultOptions;
    uint32_t reportToProfiler = 1;
    uint32_t dumpProgram = 0;
    // Room for 199 characters and the terminator.
    char dumpDirectory[200] = "/tmp";
};

// Four words and the 200 bytes of the path: 16 + 200. A new field changes this number and the
// default of size with it.
static_assert(sizeof(JEXCompileOptions) == 216);

// Resets every field, size included, so it must run before any field is set.
inline void initCompileOptions(JEXCompileOptions& options) {
    options = {};
}
