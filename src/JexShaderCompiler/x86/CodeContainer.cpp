/*
 * Holds one compile's executable block together with its entry point, immediate constant buffer
 * and constant buffer extents. Code is allocated, perhaps grown, and only then given an entry
 * point, because growing moves the block and leaves entryPoint_ as it was.
 */
#include "JexShaderCompiler/x86/CodeContainer.h"

#include <algorithm>

namespace WGFShaderCompiler {

CCodeContainer::CCodeContainer() : memoryManager_(CJitMemoryManager::getInstance()) {
    constantBufferExtent_.fill(-1);
}

std::span<uint8_t> CCodeContainer::allocateCode(size_t size) {
    code_ = {};
    codeSize_ = 0;
    entryPoint_ = nullptr;
    // Without storage of its own the buffer may lie in the block just released, so the pointer is
    // dropped; an owned buffer stays.
    if (!icbStorage_) setImmediateConstantBuffer(nullptr, 0);
    code_ = memoryManager_->allocate(size);
    return code_.bytes();
}

std::span<uint8_t> CCodeContainer::growCode(size_t newSize, size_t bytesToKeep) {
    CodeBlock larger = memoryManager_->allocate(newSize);
    if (!larger) return {};
    // bytesToKeep must fit in both blocks. Spans of the old block are invalid after the move.
    std::ranges::copy(code_.bytes().first(bytesToKeep), larger.bytes().begin());
    code_ = std::move(larger);
    return code_.bytes();
}

void CCodeContainer::setEntryPoint() {
    entryPoint_ = reinterpret_cast<JEXEntryPoint>(code_.bytes().data());
}

void CCodeContainer::setImmediateConstantBuffer(JEXAlignedPtr<uint32_t[]> words, uint32_t byteSize) {
    icbStorage_ = std::move(words);
    icb_ = icbStorage_.get();
    icbSize_ = byteSize;
}

void CCodeContainer::setImmediateConstantBuffer(const uint32_t* pWordsInCode, uint32_t byteSize) {
    icbStorage_.reset();
    icb_ = pWordsInCode;
    icbSize_ = byteSize;
}

void CCodeContainer::recordConstantBufferExtent(uint32_t slot, int16_t element) {
    int16_t& extent = constantBufferExtent_.at(slot);
    extent = std::max(extent, element);
}

void CCodeContainer::fillWithInt3() {
    constexpr uint8_t kInt3 = 0xCC;
    std::ranges::fill(code_.bytes().first(codeSize_), kInt3);
}

}  // namespace WGFShaderCompiler
