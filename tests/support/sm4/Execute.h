#pragma once

#include <gtest/gtest.h>

#include "JexShaderCompiler/ShaderCompiler.h"
#include "JexShaderCompiler/x86/CodeContainer.h"
#include "support/sm4/Interpreter.h"

namespace sm4test {

using FourPixels = std::array<PixelState, 4>;

inline constexpr CompileMode kEveryShape[] = {CompileMode::scalar, CompileMode::packed, CompileMode::preferSOA};

/// The library's defaults, with no claims about image layouts.
inline constexpr OptionFlags kPlainOptions = kDefaultOptions & ~kImageLayoutOptions;

/// The machine code of an SM4 program.
class CompiledProgram {
public:
    CompiledProgram(std::span<const SM4Instruction> records, CompileMode mode, OptionFlags flags = kPlainOptions);

    /// One call of SOA code, or four of one-pixel code. SOA code sees the first pixel's constant buffers.
    void run(FourPixels& pixels) const;

    const CCodeContainer& container() const { return container_; }
    CodeKind shape() const { return container_.getCodeKind(); }
    std::string listing() const;

private:
    CCodeContainer container_;
};

/// Compiles and runs the program and compares the outputs with the interpreter's, both with denormals flushed.
/// Any two NaNs are equal in the outputs for which `holdsFloats` is true.
testing::AssertionResult matchesInterpreter(std::span<const SM4Instruction> records, const FourPixels& pixels,
                                            CompileMode mode, OptionFlags flags = kPlainOptions,
                                            bool (*holdsFloats)(size_t output) = nullptr);

}  // namespace sm4test
