#include "JexShaderCompiler/sm4/SM4ComponentList.h"

#include <algorithm>
#include <optional>

namespace D3D10ShaderInstruction {
namespace {

std::optional<size_t> registerDimension(const SM4Operand& operand) {
    switch (operand.type) {
        case SM4OperandType::temp: return 0;
        case SM4OperandType::constantBuffer: return 1;
        default: return std::nullopt;
    }
}

}  // namespace

void SM4ComponentList::appendComponent(uint32_t component) {
    if (m_count < m_components.size()) m_components[m_count++] = component;
}

void SM4ComponentList::setComponents(std::initializer_list<uint32_t> components) {
    m_count = 0;
    for (uint32_t component : components) appendComponent(component);
}

void SM4ComponentList::setFirstComponents(size_t count) {
    m_components = {0, 1, 2, 3};
    m_count = std::min(count, m_components.size());
}

ComponentMask SM4ComponentList::listedComponents() const {
    ComponentMask mask = 0;
    for (uint32_t component : GetSwizzleIndices()) mask |= 1u << component;
    return mask;
}

void SM4ComponentList::applyMask() {
    m_operand.selectionMode = SM4SelectionMode::mask;
    m_operand.swizzle = m_operand.masked(m_count ? listedComponents() : kAllComponents).swizzle;
    m_operand.indices[0].relativeType = {};
    m_operand.indices[0].relativeComponent = 0;
}

void SM4ComponentList::applySwizzle() {
    if (m_count == 1) {
        m_operand.selectionMode = SM4SelectionMode::selectOne;
        m_operand.selectedComponent = m_components[0];
        m_operand.swizzle.fill(static_cast<uint8_t>(m_components[0]));
    } else {
        m_operand.selectionMode = SM4SelectionMode::swizzle;
        m_operand.swizzle = kIdentitySwizzle;
        std::ranges::copy(GetSwizzleIndices(), m_operand.swizzle.begin());
    }
}

bool SM4ComponentList::isNotIdentitySwizzle() const {
    return !std::ranges::equal(GetSwizzleIndices(), std::span(kIdentitySwizzle).first(m_count));
}

bool SM4ComponentList::isNotPermutation() const {
    // The first component need not appear, so (y, y) passes.
    return m_count > 0 && (listedComponents() | 1) != (1u << m_count) - 1;
}

int32_t SM4ComponentList::registerIndex() const {
    const auto dimension = registerDimension(m_operand);
    return dimension ? static_cast<int32_t>(m_operand.index(*dimension)) : -1;
}

void SM4ComponentList::setRegisterIndex(uint32_t index) {
    if (const auto dimension = registerDimension(m_operand)) m_operand.indices[*dimension].immediate = index;
}

void SM4ComponentList::addToRegisterIndex(uint32_t amount) {
    const auto dimension = m_operand.type == SM4OperandType::output ? 0 : registerDimension(m_operand);
    if (dimension) m_operand.indices[*dimension].immediate += amount;
}

}  // namespace D3D10ShaderInstruction
