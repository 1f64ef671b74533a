#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace D3D10ShaderInstruction {

enum class SM4OperandType : uint32_t {
    temp,
    input,
    output,
    indexableTemp,
    immediate32,
    immediate64,
    sampler,
    resource,
    constantBuffer,
    immediateConstantBuffer,
    label,
    inputPrimitiveId,
    outputDepth,
    null,
};

enum class SM4ComponentCount : uint32_t { none, one, four };
enum class SM4SelectionMode : uint32_t { mask, swizzle, selectOne };
enum class SM4Modifier : uint32_t { none, negate, abs, absNegate };

enum class SM4IndexRepresentation : uint32_t {
    immediate32,
    immediate64,
    relative,
    immediate32PlusRelative,
    immediate64PlusRelative,
};

/// A set of components: bit 0 is x, bit 3 is w.
using ComponentMask = uint32_t;
inline constexpr ComponentMask kAllComponents = 0xF;

/// For each component of a result, the component of the source that feeds it.
using Swizzle = std::array<uint8_t, 4>;
inline constexpr Swizzle kIdentitySwizzle{0, 1, 2, 3};

/// One index of an operand: a number and, when its representation is relative, a register component added to it.
struct SM4OperandIndex {
    uint32_t immediate = 0;
    SM4OperandType relativeType{};
    uint32_t relativeComponent = 0;
    uint32_t relativeDimension = 0;
    uint32_t relativeFirstIndex = 0;
    uint32_t relativeSecondIndex = 0;

    bool operator==(const SM4OperandIndex&) const = default;
};

/// An operand of an SM4 record. Its layout is part of the test engine's wire format.
struct SM4Operand {
    SM4OperandType type{};
    std::array<SM4OperandIndex, 3> indices{};
    SM4ComponentCount componentCount{};
    SM4SelectionMode selectionMode{};
    uint32_t extended = 0;
    SM4Modifier modifier{};
    uint32_t extendedKind = 0;
    Swizzle swizzle{};  ///< In mask mode the high half of the first byte holds the write mask instead.
    uint32_t selectedComponent = 0;
    std::array<uint32_t, 4> values{};
    std::array<SM4IndexRepresentation, 3> representations{};
    uint32_t indexDimension = 0;

    bool operator==(const SM4Operand&) const = default;

    constexpr SM4OperandType OperandType() const { return type; }
    constexpr bool isImmediate() const { return type == SM4OperandType::immediate32; }
    constexpr bool isNull() const { return type == SM4OperandType::null; }

    /// The constant part of an index.
    constexpr uint32_t index(size_t dimension = 0) const { return indices[dimension].immediate; }
    constexpr bool isRelative(size_t dimension) const {
        return representations[dimension] >= SM4IndexRepresentation::relative;
    }

    /// The components that a destination in mask mode writes.
    constexpr ComponentMask writeMask() const { return swizzle[0] >> 4; }

    /// The component that a source reads for one component of the result, whatever its selection mode.
    constexpr uint32_t componentFor(uint32_t lane) const {
        if (componentCount != SM4ComponentCount::four) return 0;
        if (selectionMode == SM4SelectionMode::mask) return lane;
        return (selectionMode == SM4SelectionMode::swizzle ? swizzle[lane] : selectedComponent) & 3;
    }

    /// The bits that an immediate gives to one component of the result, before its modifier.
    constexpr uint32_t valueFor(uint32_t lane) const { return values[componentFor(lane)]; }

    /// This operand as a destination that writes the given components.
    [[nodiscard]] constexpr SM4Operand masked(ComponentMask mask) const {
        return withSelection(SM4SelectionMode::mask, {static_cast<uint8_t>(mask << 4), 0, 0, 0}, 0);
    }
    [[nodiscard]] constexpr SM4Operand swizzled(Swizzle selectors) const {
        return withSelection(SM4SelectionMode::swizzle, selectors, 0);
    }
    /// This operand as a source that reads one component.
    [[nodiscard]] constexpr SM4Operand selected(uint32_t component) const {
        const auto c = static_cast<uint8_t>(component);
        return withSelection(SM4SelectionMode::selectOne, {c, c, c, c}, component);
    }
    [[nodiscard]] constexpr SM4Operand modified(SM4Modifier newModifier) const {
        SM4Operand result = *this;
        result.modifier = newModifier;
        result.extended = result.extendedKind = newModifier != SM4Modifier::none;
        return result;
    }

private:
    constexpr SM4Operand withSelection(SM4SelectionMode mode, Swizzle bytes, uint32_t component) const {
        SM4Operand result = *this;
        result.selectionMode = mode;
        result.swizzle = bytes;
        result.selectedComponent = component;
        // A one-component immediate stays one value, whichever way it is read.
        if (!isImmediate()) result.componentCount = SM4ComponentCount::four;
        return result;
    }
};

static_assert(sizeof(SM4OperandIndex) == 24 && sizeof(SM4Operand) == 136);
static_assert(offsetof(SM4Operand, indices) == 4 && offsetof(SM4Operand, componentCount) == 76 &&
              offsetof(SM4Operand, selectionMode) == 80 && offsetof(SM4Operand, extended) == 84 &&
              offsetof(SM4Operand, modifier) == 88 && offsetof(SM4Operand, extendedKind) == 92 &&
              offsetof(SM4Operand, swizzle) == 96 && offsetof(SM4Operand, selectedComponent) == 100 &&
              offsetof(SM4Operand, values) == 104 && offsetof(SM4Operand, representations) == 120 &&
              offsetof(SM4Operand, indexDimension) == 132);

constexpr SM4Operand immediateOperand(uint32_t value) {
    return {.type = SM4OperandType::immediate32, .componentCount = SM4ComponentCount::one, .values = {value}};
}
constexpr SM4Operand immediateOperand(int32_t value) {
    return immediateOperand(static_cast<uint32_t>(value));
}
constexpr SM4Operand immediateOperand(float value) {
    return immediateOperand(std::bit_cast<uint32_t>(value));
}

constexpr SM4Operand immediateOperand4(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    return {.type = SM4OperandType::immediate32,
            .componentCount = SM4ComponentCount::four,
            .selectionMode = SM4SelectionMode::swizzle,
            .swizzle = kIdentitySwizzle,
            .values = {x, y, z, w}};
}
constexpr SM4Operand floatOperand4(float x, float y, float z, float w) {
    using std::bit_cast;
    return immediateOperand4(bit_cast<uint32_t>(x), bit_cast<uint32_t>(y), bit_cast<uint32_t>(z),
                             bit_cast<uint32_t>(w));
}
constexpr SM4Operand floatOperand4(float value) {
    return floatOperand4(value, value, value, value);
}

/// An operand without components: a label, or the subject of a declaration.
constexpr SM4Operand plainOperand(SM4OperandType type, uint32_t index) {
    return {.type = type, .indices = {{{.immediate = index}}}, .indexDimension = 1};
}
constexpr SM4Operand sourceOperand(SM4OperandType type, uint32_t index) {
    return plainOperand(type, index).swizzled(kIdentitySwizzle);
}
constexpr SM4Operand destinationOperand(SM4OperandType type, uint32_t index) {
    return plainOperand(type, index).masked(kAllComponents);
}

/// An element of a constant buffer or of an indexable temp.
constexpr SM4Operand sourceOperand2D(SM4OperandType type, uint32_t first, uint32_t second) {
    SM4Operand operand = sourceOperand(type, first);
    operand.indices[1].immediate = second;
    operand.indexDimension = 2;
    return operand;
}

/// The same, with the element's number read from a component of another register.
constexpr SM4Operand relativeOperand2D(SM4OperandType type, uint32_t first, SM4OperandType relativeType,
                                       uint32_t relativeFirst, uint32_t relativeSecond, uint32_t relativeComponent) {
    SM4Operand operand = sourceOperand2D(type, first, 0);
    const uint32_t dimension = relativeType == SM4OperandType::indexableTemp ? 2 : 1;
    operand.indices[1] = {0, relativeType, relativeComponent, dimension, relativeFirst, relativeSecond};
    operand.representations[1] = SM4IndexRepresentation::immediate32PlusRelative;
    return operand;
}

inline constexpr float log2OfE = std::bit_cast<float>(0x3fb8aa3b);
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

inline constexpr SM4Operand sm4PiOperand = floatOperand4(3.1415927f);
inline constexpr SM4Operand sm4OneEightyOperand = floatOperand4(180.0f);
inline constexpr SM4Operand sm4NullOperand{.type = SM4OperandType::null};
inline constexpr SM4Operand sm4ZeroOperand = immediateOperand(0);
inline constexpr SM4Operand sm4Log2eOperand = floatOperand4(log2OfE);
inline constexpr SM4Operand sm4EverywhereOperand = floatOperand4(-kInfinity, -kInfinity, kInfinity, kInfinity);
inline constexpr SM4Operand sm4NowhereOperand = floatOperand4(kInfinity, kInfinity, -kInfinity, -kInfinity);

}  // namespace D3D10ShaderInstruction
