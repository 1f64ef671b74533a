#pragma once

#include "support/sm4/Interpreter.h"

namespace sm4test {

/// A structured program that always ends, with the state of four pixels to run it on.
///
/// Floats and integers are kept in separate registers. Which NaN an operation yields is not defined, and this way the
/// difference never reaches anything but another NaN.
struct RandomProgram {
    explicit RandomProgram(uint32_t seed);

    static constexpr bool outputHoldsFloats(size_t output) { return output % 2 == 0; }

    /// Whether the program still ends, and reads only registers that it has set, without this record.
    bool isRemovable(size_t record) const;

    SM4Program records;
    std::array<PixelState, 4> pixels;  ///< They differ in their inputs only.
};

}  // namespace sm4test
