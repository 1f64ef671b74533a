#include "JexShaderCompiler/x86/CodeContainer.h"

#include <algorithm>

namespace WGFShaderCompiler {

CCodeContainer::CCodeContainer() : m_memoryManager(CJitMemoryManager::getInstance()) {
    m_constantBufferExtent.fill(-1);
}

std::span<uint8_t> CCodeContainer::allocateCode(size_t size) {
    m_code = {};
    m_codeSize = 0;
    m_entryPoint = nullptr;
    m_code = m_memoryManager->allocate(size);
    return m_code.bytes();
}

std::span<uint8_t> CCodeContainer::growCode(size_t newSize, size_t bytesToKeep) {
    CodeBlock larger = m_memoryManager->allocate(newSize);
    if (!larger) return {};
    std::ranges::copy(m_code.bytes().first(bytesToKeep), larger.bytes().begin());
    m_code = std::move(larger);
    return m_code.bytes();
}

void CCodeContainer::setEntryPoint() {
    m_entryPoint = reinterpret_cast<JEXEntryPoint>(m_code.bytes().data());
}

void CCodeContainer::setImmediateConstantBuffer(JEXAlignedPtr<uint32_t[]> words, uint32_t byteSize) {
    m_icb = std::move(words);
    m_icbSize = byteSize;
}

void CCodeContainer::recordConstantBufferExtent(uint32_t slot, int16_t element) {
    int16_t& extent = m_constantBufferExtent.at(slot);
    extent = std::max(extent, element);
}

void CCodeContainer::fillWithInt3() {
    constexpr uint8_t kInt3 = 0xCC;
    std::ranges::fill(m_code.bytes().first(m_codeSize), kInt3);
}

}  // namespace WGFShaderCompiler
