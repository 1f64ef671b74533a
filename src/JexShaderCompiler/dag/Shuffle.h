#pragma once

#include "JexShaderCompiler/dag/QuadOperand.h"

namespace WGFShaderCompiler {

/// For each lane of a result, the lane of the source that feeds it: two bits a lane, as pshufd takes them.
struct Shuffle {
    static constexpr uint32_t kIdentity = 0xE4;

    uint32_t code = kIdentity;

    /// Follows the selection in the active lanes and leaves the others in place.
    static constexpr Shuffle of(const std::array<uint8_t, 4>& selection, LaneMask active) {
        uint32_t code = 0;
        for (uint32_t lane = 0; lane < 4; ++lane) code |= selection[lane] << 2 * lane;
        return Shuffle{code}.blend(active, {});
    }

    constexpr uint32_t operator[](uint32_t lane) const { return code >> 2 * lane & 3; }
    constexpr bool isIdentityIn(LaneMask lanes) const { return blend(lanes, {}).code == kIdentity; }

    /// The source lanes behind some lanes of the result.
    constexpr LaneMask sourceLanes(LaneMask lanes) const {
        LaneMask sources = 0;
        for (uint32_t lane = 0; lane < 4; ++lane) sources |= (lanes >> lane & 1) << (*this)[lane];
        return sources;
    }

    /// The one shuffle that does this to a value that `inner` has shuffled.
    constexpr Shuffle after(Shuffle inner) const {
        uint32_t composed = 0;
        for (uint32_t lane = 0; lane < 4; ++lane) composed |= inner[(*this)[lane]] << 2 * lane;
        return {composed};
    }

    /// This shuffle in the given lanes, the other in the rest.
    constexpr Shuffle blend(LaneMask lanes, Shuffle other) const {
        uint32_t blended = 0;
        for (uint32_t lane = 0; lane < 4; ++lane) blended |= (lanes >> lane & 1 ? *this : other)[lane] << 2 * lane;
        return {blended};
    }
};

}  // namespace WGFShaderCompiler
