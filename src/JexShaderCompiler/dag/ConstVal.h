#pragma once

#include <algorithm>
#include <bit>

#include "JexShaderCompiler/dag/QuadOperand.h"

namespace WGFShaderCompiler {

/// The four untyped lanes that the folder computes with. A Scalar or SOA constant has the same bits in all of them.
struct ConstVal {
    static constexpr uint32_t kSignBit = 0x80000000;
    static constexpr uint32_t kExponentBits = 0x7F800000;

    Lanes lanes{};

    static constexpr ConstVal ofBits(uint32_t bits) { return {{bits, bits, bits, bits}}; }

    /// The lanes of an immediate, or zeros for none.
    static constexpr ConstVal of(const QuadOperand* immediate) { return {immediate ? immediate->values : Lanes{}}; }

    /// Every lane is this word.
    bool equalsBits(uint32_t bits) const { return lanes == ofBits(bits).lanes; }
    /// Every lane is this number, as the processor compares: the two zeros are equal, and a NaN equals nothing.
    bool equalsFloat(float value) const {
        return std::ranges::all_of(lanes, [&](uint32_t lane) { return std::bit_cast<float>(lane) == value; });
    }

    /// No lane is this word.
    bool differsBits(uint32_t bits) const { return std::ranges::count(lanes, bits) == 0; }

    /// Denormals become zeros of the same sign.
    [[nodiscard]] ConstVal flushDenormals() const {
        ConstVal result = *this;
        for (uint32_t& lane : result.lanes) {
            if ((lane & kExponentBits) == 0) lane &= kSignBit;
        }
        return result;
    }
};

/// Applies an operation to each lane of the values, read as T. It gives a 32-bit number, or a bool for a lane mask.
template <class T, class Operation, class... Values>
ConstVal mapLanes(Operation operation, const Values&... values) {
    ConstVal result;
    for (size_t i = 0; i < result.lanes.size(); ++i) {
        const auto lane = operation(std::bit_cast<T>(values.lanes[i])...);
        if constexpr (std::is_same_v<decltype(lane), const bool>) {
            result.lanes[i] = lane ? ~0u : 0u;
        } else {
            result.lanes[i] = std::bit_cast<uint32_t>(lane);
        }
    }
    return result;
}

}  // namespace WGFShaderCompiler
