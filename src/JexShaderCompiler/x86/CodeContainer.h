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

    const uint8_t* getCodeAddress() const { return m_code.bytes().data(); }
    size_t getCodeSize() const { return m_codeSize; }
    void setCodeSize(size_t size) { m_codeSize = size; }

    CodeKind getCodeKind() const { return m_codeKind; }
    void setCodeKind(CodeKind kind) { m_codeKind = kind; }
    uint32_t getPixelsPerIteration() const { return pixelsPerIteration(m_codeKind); }

    /// Null until setEntryPoint has declared the code complete.
    JEXEntryPoint getEntryPoint() const { return m_entryPoint; }
    void setEntryPoint();

    /// The immediate constant buffer as the code addresses it, 16-byte aligned, and its size in bytes.
    const uint32_t* getImmediateConstantBufferData() const { return m_icb.get(); }
    uint32_t getImmediateConstantBufferSize() const { return m_icbSize; }
    void setImmediateConstantBuffer(JEXAlignedPtr<uint32_t[]> words, uint32_t byteSize);

    /// The highest element of the slot that the code reads at a constant index, or -1.
    int16_t getConstantBufferExtent(uint32_t slot) const { return m_constantBufferExtent.at(slot); }
    void recordConstantBufferExtent(uint32_t slot, int16_t element);

    /// Makes any later call of the code trap.
    void fillWithInt3();

private:
    std::shared_ptr<CJitMemoryManager> m_memoryManager;  // Before m_code, which goes back to it.
    CodeBlock m_code;
    size_t m_codeSize = 0;
    JEXEntryPoint m_entryPoint = nullptr;
    CodeKind m_codeKind = CodeKind::none;
    JEXAlignedPtr<uint32_t[]> m_icb;
    uint32_t m_icbSize = 0;
    std::array<int16_t, kConstantBufferSlots> m_constantBufferExtent;
};

}  // namespace WGFShaderCompiler
