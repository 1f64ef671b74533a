#pragma once

#include <initializer_list>
#include <span>

#include "JexShaderCompiler/sm4/SM4Operand.h"

namespace D3D10ShaderInstruction {

/// An operand with the components of it that hold a value: the swizzle of a source, the mask of a destination.
class SM4ComponentList {
public:
    SM4ComponentList() = default;
    /// The operand's first `count` components.
    SM4ComponentList(const SM4Operand& operand, size_t count = 4) : operand_(operand) { setFirstComponents(count); }

    SM4Operand& GetOperand() { return operand_; }
    const SM4Operand& GetOperand() const { return operand_; }
    std::span<const uint32_t> GetSwizzleIndices() const { return {components_.data(), count_}; }
    size_t size() const { return count_; }

    /// Does nothing when the list already has four components.
    void appendComponent(uint32_t component);
    void setComponents(std::initializer_list<uint32_t> components);
    void setFirstComponents(size_t count);

    /// Makes the operand a destination that writes the listed components; all four when there are none.
    void applyMask();
    /// Makes the operand a source that reads the listed components.
    void applySwizzle();

    bool isNotIdentitySwizzle() const;
    bool isNotPermutation() const;

    /// The register of a temp, or the register within the slot of a constant buffer; -1 for other operands.
    int32_t registerIndex() const;
    void setRegisterIndex(uint32_t index);
    /// Moves an output too.
    void addToRegisterIndex(uint32_t amount);

private:
    ComponentMask listedComponents() const;

    SM4Operand operand_;
    std::array<uint32_t, 4> components_{0, 1, 2, 3};
    size_t count_ = 4;
};

}  // namespace D3D10ShaderInstruction
