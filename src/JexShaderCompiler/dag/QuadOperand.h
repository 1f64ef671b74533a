#pragma once

#include <array>
#include <cstdint>

namespace WGFShaderCompiler {

/// Four 32-bit words, x to w, that hold float bits or integers.
using Lanes = std::array<uint32_t, 4>;

/// Bit i stands for component or lane i.
using LaneMask = uint8_t;
inline constexpr LaneMask kLaneX = 1;
inline constexpr LaneMask kAllLanes = 0xF;

template <class Visit>
constexpr void forEachLane(LaneMask lanes, Visit visit) {
    for (uint32_t lane = 0; lane < 4; ++lane) {
        if (lanes >> lane & 1) visit(lane);
    }
}

inline constexpr uint32_t kComponentBytes = 4;
inline constexpr uint32_t kRegisterBytes = 16;

enum QuadDataType : uint8_t { DT_NONE, DT_FLOAT, DT_INT, DT_ADDRESS };

/// Where an operand's value is, and so what its first word means. Byte offsets are those of the one-pixel layout.
enum QuadLocation : uint8_t {
    LOC_NONE = 0,
    LOC_VALUE = 1,           ///< A temp id: the index of the node that computes the value.
    LOC_TEMP = 4,            ///< A byte offset in the register area.
    LOC_INDEXABLE_TEMP = 5,  ///< The same, inside an indexable array.
    LOC_DATA_BLOCK = 7,      ///< The byte offset of a pointer in the data block.
    LOC_IMMEDIATE = 8,
};

/// The result or an input of a DAG node. An immediate always has all four of its words filled in.
struct QuadOperand {
    QuadDataType dataType = DT_NONE;
    QuadLocation location = LOC_NONE;
    Lanes values{};

    constexpr uint32_t value() const { return values[0]; }
    constexpr bool isEmpty() const { return location == LOC_NONE; }
    constexpr bool isValue() const { return location == LOC_VALUE; }
    constexpr bool isImmediate() const { return location == LOC_IMMEDIATE; }
    constexpr bool isRegister() const { return location == LOC_TEMP || location == LOC_INDEXABLE_TEMP; }

    /// An immediate whose lanes are not all the same.
    constexpr bool fourValues() const { return isImmediate() && values != Lanes{value(), value(), value(), value()}; }

    /// Names the same bits; how they are typed does not matter.
    constexpr bool operator==(const QuadOperand& other) const {
        return location == other.location && values[0] == other.values[0] && values[1] == other.values[1] &&
               values[2] == other.values[2] && values[3] == other.values[3];
    }
};

constexpr QuadOperand makeImmediate(QuadDataType type, const Lanes& values) {
    return {type, LOC_IMMEDIATE, values};
}
constexpr QuadOperand makeIntImmediate(uint32_t value) {
    return makeImmediate(DT_INT, {value, value, value, value});
}
constexpr QuadOperand makeFloatImmediate(uint32_t bits) {
    return makeImmediate(DT_FLOAT, {bits, bits, bits, bits});
}

/// Operand 0 of a node that is still to be added: the container fills in the temp id.
constexpr QuadOperand newTemp(QuadDataType type) {
    return {type, LOC_VALUE, {}};
}

/// Operand 0 of a jump or call.
constexpr QuadOperand makeLabel(uint32_t label) {
    return {DT_NONE, LOC_NONE, {label}};
}

}  // namespace WGFShaderCompiler
