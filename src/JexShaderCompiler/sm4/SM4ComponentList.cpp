/*
 * Edits an operand through a short list of its components. Changes to the list stay in the list
 * until `applyMask` or `applySwizzle` writes it into the operand, whereas the register functions
 * change the operand at once.
 */
#include "JexShaderCompiler/sm4/SM4ComponentList.h"

#include <algorithm>
#include <optional>

namespace D3D10ShaderInstruction {
namespace {

// Tells which index of the operand holds the register number: a constant buffer has its slot in
// index 0 and the register in index 1.
std::optional<size_t> registerDimension(const SM4Operand& operand) {
    switch (operand.type) {
        case SM4OperandType::temp: return 0;
        case SM4OperandType::constantBuffer: return 1;
        default: return std::nullopt;
    }
}

}  // namespace

void SM4ComponentList::appendComponent(uint32_t component) {
    if (count_ < components_.size()) components_[count_++] = component;
}

void SM4ComponentList::setComponents(std::initializer_list<uint32_t> components) {
    count_ = 0;
    for (uint32_t component : components) appendComponent(component);
}

void SM4ComponentList::setFirstComponents(size_t count) {
    // Restores the default order as well, discarding earlier entries; a count above 4 is cut to 4.
    components_ = {0, 1, 2, 3};
    count_ = std::min(count, components_.size());
}

ComponentMask SM4ComponentList::listedComponents() const {
    ComponentMask mask = 0;
    // Order and duplicates are lost: (2, 0, 0) gives 0b101.
    for (uint32_t component : GetSwizzleIndices()) mask |= 1u << component;
    return mask;
}

void SM4ComponentList::applyMask() {
    operand_.selectionMode = SM4SelectionMode::mask;
    operand_.swizzle = operand_.masked(count_ ? listedComponents() : kAllComponents).swizzle;
    // Drops relative addressing from the first index, leaving its immediate part.
    operand_.indices[0].relativeType = {};
    operand_.indices[0].relativeComponent = 0;
}

void SM4ComponentList::applySwizzle() {
    if (count_ == 1) {
        operand_.selectionMode = SM4SelectionMode::selectOne;
        operand_.selectedComponent = components_[0];
        operand_.swizzle.fill(static_cast<uint8_t>(components_[0]));
    } else {
        operand_.selectionMode = SM4SelectionMode::swizzle;
        operand_.swizzle = kIdentitySwizzle;
        // Entries beyond the list keep their identity values, so (3, 1) becomes (3, 1, 2, 3).
        std::ranges::copy(GetSwizzleIndices(), operand_.swizzle.begin());
    }
}

bool SM4ComponentList::isNotIdentitySwizzle() const {
    return !std::ranges::equal(GetSwizzleIndices(), std::span(kIdentitySwizzle).first(count_));
}

bool SM4ComponentList::isNotPermutation() const {
    // The first component need not appear, so (y, y) passes.
    return count_ > 0 && (listedComponents() | 1) != (1u << count_) - 1;
}

int32_t SM4ComponentList::registerIndex() const {
    const auto dimension = registerDimension(operand_);
    return dimension ? static_cast<int32_t>(operand_.index(*dimension)) : -1;
}

void SM4ComponentList::setRegisterIndex(uint32_t index) {
    if (const auto dimension = registerDimension(operand_)) operand_.indices[*dimension].immediate = index;
}

void SM4ComponentList::addToRegisterIndex(uint32_t amount) {
    // The 0 becomes an optional that holds 0, so the test below passes for outputs.
    const auto dimension = operand_.type == SM4OperandType::output ? 0 : registerDimension(operand_);
    if (dimension) operand_.indices[*dimension].immediate += amount;
}

}  // namespace D3D10ShaderInstruction
