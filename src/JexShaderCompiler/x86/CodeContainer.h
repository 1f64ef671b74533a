#pragma once

#include <array>
#include <span>

#include "JexShaderCompiler/support/CallingConvention.h"
#include "JexShaderCompiler/support/CodeKind.h"
#include "JexShaderCompiler/support/MemoryHooks.h"
#include "JexShaderCompiler/x86/JitMemoryManager.h"

namespace WGFShaderCompiler {

/// The result of one compile: machine code in executable memory, and what a runtime must know to call it.
/// Assign a fresh container to empty one.
class CCodeContainer {
public:
    static constexpr uint32_t kConstantBufferSlots = 128;

    CCodeContainer();

    /// Drops any code and takes a block of at least this size. Empty when there is no memory.
    std::span<uint8_t> allocateCode(size_t size);
    /// Moves the first bytes of the code to a larger block. Empty when there is no memory; the old block then stays.
    std::span<uint8_t> growCode(size_t newSize, size_t bytesToKeep);

    const uint8_t* getCodeAddress() const { return code_.bytes().data(); }
    size_t getCodeSize() const { return codeSize_; }
    void setCodeSize(size_t size) { codeSize_ = size; }

    CodeKind getCodeKind() const { return codeKind_; }
    void setCodeKind(CodeKind kind) { codeKind_ = kind; }
    uint32_t getPixelsPerIteration() const { return pixelsPerIteration(codeKind_); }

    /// Null until setEntryPoint has declared the code complete.
    JEXEntryPoint getEntryPoint() const { return entryPoint_; }
    void setEntryPoint();

    /// The immediate constant buffer as the code addresses it, 16-byte aligned, and its size in bytes.
    const uint32_t* getImmediateConstantBufferData() const { return icb_; }
    uint32_t getImmediateConstantBufferSize() const { return icbSize_; }
    /// A buffer of its own, or one in the code's own block.
    void setImmediateConstantBuffer(JEXAlignedPtr<uint32_t[]> words, uint32_t byteSize);
    void setImmediateConstantBuffer(const uint32_t* pWordsInCode, uint32_t byteSize);

    /// The highest element of the slot that the code reads at a constant index, or -1.
    int16_t getConstantBufferExtent(uint32_t slot) const { return constantBufferExtent_.at(slot); }
    void recordConstantBufferExtent(uint32_t slot, int16_t element);

    /// Makes any later call of the code trap.
    void fillWithInt3();

private:
    std::shared_ptr<CJitMemoryManager> memoryManager_;  // Before code_, which goes back to it.
    CodeBlock code_;
    size_t codeSize_ = 0;
    JEXEntryPoint entryPoint_ = nullptr;
    CodeKind codeKind_ = CodeKind::none;
    JEXAlignedPtr<uint32_t[]> icbStorage_;
    const uint32_t* icb_ = nullptr;
    uint32_t icbSize_ = 0;
    std::array<int16_t, kConstantBufferSlots> constantBufferExtent_;
};

}  // namespace WGFShaderCompiler
