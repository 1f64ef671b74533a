#pragma once

#include <string>

#include "JexShaderCompiler/support/Errors.h"
#include "support/sm4/Assembler.h"
#include "support/sm4/Execute.h"

namespace sm4test {

/// Four pixels with four outputs each. Their v0 holds small integers, their v1 and v2 floats, and cb0 has four
/// elements whose x is the element's number.
inline FourPixels somePixels() {
    const auto floats = [](float x) { return std::bit_cast<Register>(std::array{x, x + 0.25f, -3 * x, x * x}); };
    FourPixels pixels;
    for (uint32_t p = 0; p < 4; ++p) {
        pixels[p].inputs = {{p, p % 2, 3 - p, 70000 * p - 1}, floats(p + 1.5f), floats(7.0f - p)};
        pixels[p].constantBuffers = {{{0, 10, 20, 30}, {1, 11, 21, 31}, {2, 12, 22, 32}, {3, 13, 23, 33}}};
        pixels[p].sample = [](uint32_t resource, const Register& at) { return Register{at[1], at[0], resource, 7}; };
        pixels[p].outputs.resize(4);
    }
    return pixels;
}

inline void expectRightInEveryShape(const std::string& text, OptionFlags flags = kPlainOptions) {
    const SM4Program program = assemble(text);
    for (const CompileMode mode : kEveryShape) EXPECT_TRUE(matchesInterpreter(program, somePixels(), mode, flags));
}

/// The text `count` times, with each "#" replaced by the number of the repeat.
inline std::string repeated(std::string_view text, uint32_t count) {
    std::string result;
    for (uint32_t i = 0; i < count; ++i) {
        for (const char c : text) c == '#' ? result += std::to_string(i) : result += c;
    }
    return result;
}

}  // namespace sm4test
