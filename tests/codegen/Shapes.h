/*
 * Runs a code generation check over the compile modes at both instruction levels, and supplies the
 * four pixels that such a check can feed to a compiled program.
 */
#pragma once

#include <string>

#include "support/sm4/Assembler.h"
#include "support/sm4/Execute.h"

namespace sm4test {

/// Calls `check(mode, flags)` for every shape, with and without SSE4.1.
template <class Check>
void inEveryShape(Check check, OptionFlags flags = kPlainOptions) {
    for (const CompileMode mode : kEveryShape) {
        for (const bool bSse41 : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << (bSse41 ? ", SSE4.1" : ", SSE2"));
            // Only clears the bit: if `flags` comes without it, both passes run with the same
            // options.
            check(mode, bSse41 ? flags : flags & ~OPT_SSE4_1);
        }
    }
}

// Searches for substrings, so mnemonics that SSE2 does have, such as pminsw, fail it too.
inline void expectOnlySse2(const CompiledProgram& program) {
    const std::string listing = program.listing();
    for (const char* later :
         {"blend", "round", "pmulld", "pmuldq", "pextr", "pinsr", "pmin", "pmax", "insertps", "extractps", "dpps"}) {
        EXPECT_EQ(listing.find(later), listing.npos) << listing;
    }
}

inline uint32_t bitsOf(float value) {
    return std::bit_cast<uint32_t>(value);
}

/// Pixels whose inputs come from `inputsOf(pixel)`, and whose outputs start out recognisable.
template <class InputsOf>
FourPixels pixelsWith(size_t outputCount, InputsOf inputsOf) {
    FourPixels pixels;
    for (uint32_t p = 0; p < pixels.size(); ++p) {
        pixels[p].inputs = inputsOf(p);
        // Pixel 2 starts with 0xD2 to 0xD5 in each register, so a component left unwritten can be
        // told from a computed one.
        pixels[p].outputs.assign(outputCount, {0xD0 + p, 0xD1 + p, 0xD2 + p, 0xD3 + p});
    }
    return pixels;
}

using Inputs = std::vector<Register>;

}  // namespace sm4test
