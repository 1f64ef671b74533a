#pragma once

#include "JexShaderCompiler/sm4/SM4ComponentList.h"

namespace Tarn::DazedIdarodar::SM4 {

using namespace D3D10ShaderInstruction;

enum Component : uint32_t { X, Y, Z, W };

/// A value as the translator handles it: an immediate or a register, with the components of it that count.
/// A matrix is its first column and the number of registers that follow.
class Operand {
public:
    Operand() = default;
    Operand(const SM4Operand& operand, size_t nComponents = 4, uint32_t nColumns = 1)
        : list_(operand, nComponents), nColumns_(nColumns) {}
    Operand(int value) : Operand(immediateOperand(value), 1) {}
    Operand(float value) : Operand(immediateOperand(value), 1) {}

    const SM4Operand& raw() const { return list_.GetOperand(); }
    uint32_t size() const { return static_cast<uint32_t>(list_.size()); }
    uint32_t nColumns() const { return nColumns_; }
    bool isMatrix() const { return nColumns_ > 1; }
    bool isImmediate() const { return raw().isImmediate(); }
    /// The words of an immediate.
    std::span<const uint32_t> values() const { return std::span(raw().values).first(size()); }

    // These name components of the register, whichever of them counted before.
    Operand pick(std::span<const uint32_t> components) const;
    Operand pick(std::initializer_list<uint32_t> components) const { return pick(std::span(components)); }
    Operand operator[](uint32_t component) const { return pick({component}); }
    Operand first(size_t nComponents) const { return {raw(), nComponents, nColumns_}; }
    Operand xy() const { return first(2); }
    Operand zw() const { return pick({Z, W}); }

    /// Anything but a matrix is the same in every column.
    Operand column(uint32_t index) const;

    Operand operator-() const { return modified(SM4Modifier::negate); }
    Operand abs() const { return modified(SM4Modifier::abs); }

    SM4Operand asDestination() const;
    /// When both have the same number of components, each of this operand's goes to the one that `destination` lists
    /// in the same place.
    SM4Operand asSourceFor(const Operand& destination) const;

private:
    Operand modified(SM4Modifier modifier) const;

    SM4ComponentList list_;
    uint32_t nColumns_ = 1;
};

}  // namespace Tarn::DazedIdarodar::SM4
