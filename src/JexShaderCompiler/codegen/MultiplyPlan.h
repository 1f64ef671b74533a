#pragma once

#include <cstdint>
#include <optional>

#include "JexShaderCompiler/x86/InstructionList.h"

namespace WGFShaderCompiler {

/// A way to multiply by a constant, modulo 2^32, that is cheaper than imul:
/// (first(x) +/- second(x), or second(x) alone), times a last factor, perhaps negated.
struct MultiplyPlan {
    /// A shift multiplies by 2^amount, a lea by 2^amount + 1.
    struct Term {
        uint8_t amount = 0;
        bool bShift = false;
    };

    enum class Combine : uint8_t { sum = 1, difference, single };

    bool hasOnlyShifts() const {
        return second.bShift && (combine == Combine::single || first.bShift) && finalLea == 0 && !bNegate;
    }

    /// The whole plan in one number, with the cost on top: the smaller word is the better plan.
    uint32_t word() const;

    Term first;
    Term second;
    Combine combine = Combine::single;
    uint8_t finalLea = 0;  ///< The amount of a last lea; 0 for none.
    bool bNegate = false;
    uint32_t cost = 0;
};

std::optional<MultiplyPlan> planMultiplyByConstant(int32_t constant);

/// Multiplies `value` by the constant: by its plan if it has one, else with imul. `scratch` may be overwritten.
void emitMultiplyByConstant(x86::CInstructionList& list, x86::Gpr value, int32_t constant, x86::Gpr scratch);

}  // namespace WGFShaderCompiler
