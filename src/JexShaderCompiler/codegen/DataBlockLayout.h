#pragma once

#include <cstddef>

#include "JexShaderCompiler/runtime/DataBlocks.h"
#include "JexShaderCompiler/x86/Operand.h"

namespace WGFShaderCompiler {

/// Generated code keeps the address of its data block here.
inline constexpr x86::Gpr kDataBlock = x86::rsi;

/// The addresses of the fields that both data blocks have, in one of the two.
class DataBlockLayout {
public:
    template <class Block>
    static constexpr DataBlockLayout of() {
        DataBlockLayout layout;
        layout.pixels_ = sizeof(Block::m_guard) / sizeof(JEXScalarRegister);
        layout.inputPointer_ = offsetof(Block, m_pInputs);
        layout.zeroPointer_ = offsetof(Block, m_pZeroRegisters);
        layout.resources_ = offsetof(Block, m_pResources);
        layout.resourceLevels_ = offsetof(Block, m_pResourceBuffers);
        layout.constantBufferSizes_ = offsetof(Block, m_constantBufferSizes);
        layout.call_ = offsetof(Block, m_call);
        return layout;
    }

    /// By how much registers are larger than in the one-pixel layout, which is the one that DAGs count bytes in.
    constexpr uint8_t scale() const { return pixels_; }

    /// For an offset into registers: temporaries, inputs, outputs or constants.
    constexpr int32_t mapTempOffset(uint32_t offset) const { return offset * pixels_; }
    /// For the offset of a pointer to registers.
    constexpr int32_t mapDataOffset(uint32_t offset) const { return offset - kJEXInputPointerOffset + inputPointer_; }

    constexpr x86::Address registerAt(uint32_t number, uint32_t component = 0) const {
        return at(mapTempOffset(number * sizeof(JEXScalarRegister) + component * sizeof(uint32_t)));
    }

    constexpr x86::Address outputPointer() const { return at(mapDataOffset(kJEXOutputPointerOffset)); }
    constexpr x86::Address zeroPointer() const { return at(zeroPointer_); }
    constexpr x86::Address resource(uint32_t slot) const { return at(resources_ + slot * sizeof(void*)); }
    constexpr x86::Address resourceLevels(uint32_t slot) const { return at(resourceLevels_ + slot * sizeof(void*)); }
    constexpr x86::Address constantBufferSize(uint32_t slot) const {
        return at(constantBufferSizes_ + mapTempOffset(slot * sizeof(uint32_t)));
    }

    constexpr x86::Address savedStack() const { return at(call_ + offsetof(JEXCallState, m_pSavedStack)); }
    constexpr x86::Address rowCursor() const { return at(call_ + offsetof(JEXCallState, m_pRowCursor)); }
    constexpr x86::Address rowWriter() const { return at(call_ + offsetof(JEXCallState, m_pfnRowWriter)); }
    constexpr x86::Address rowReader() const { return at(call_ + offsetof(JEXCallState, m_pfnRowReader)); }
    constexpr x86::Address exceptionFlag() const { return at(call_ + offsetof(JEXCallState, m_pExceptionFlag)); }

private:
    static constexpr x86::Address at(int32_t offset) { return x86::ptr(kDataBlock, offset); }

    uint8_t pixels_ = 0;
    int32_t inputPointer_ = 0, zeroPointer_ = 0, resources_ = 0, resourceLevels_ = 0, constantBufferSizes_ = 0,
            call_ = 0;
};

}  // namespace WGFShaderCompiler
