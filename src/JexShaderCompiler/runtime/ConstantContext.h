#pragma once

#include <array>
#include <vector>

#include "JexShaderCompiler/runtime/DataBlocks.h"
#include "JexShaderCompiler/support/MemoryHooks.h"

/// Constant storage, as runtimes hand it to a context.
class JEXSharedConstantData {
public:
    virtual ~JEXSharedConstantData() = default;
};

/// The constant buffers of a compiled function. Values are written to a slot's scalar copy; storage for SOA code also
/// has a copy with each value in all four pixels. A slot or register out of range throws CAssertException.
class JEXConstantContext : public JEXSharedConstantData {
public:
    enum class SlotState { unset, broadcast, series };

    JEXConstantContext(bool bSOA, int numSlots);

    bool IsSOA4() const { return m_bSOA; }
    int numSlots() const { return static_cast<int>(m_slots.size()); }

    /// Makes the slot hold at least this many registers. A slot that grows loses its contents.
    void growSlot(int slot, size_t numRegisters);

    size_t slotSize(int slot) const { return slotAt(slot).size; }
    SlotState slotState(int slot) const { return slotAt(slot).state; }

    /// Null until the slot has been grown.
    JEXScalarRegister* slotAddress(int slot) const { return slotAt(slot).pScalar.get(); }
    JEXSOARegister* SOASlotAddress(int slot) const { return slotAt(slot).pSOA.get(); }

    void writeBool(int slot, int index, const std::array<bool, 4>& values);
    void writeInt(int slot, int index, const std::array<int32_t, 4>& values);
    void writeFloat(int slot, int index, const std::array<float, 4>& values);

    /// Copies a register from the scalar copy to all four pixels of the SOA copy.
    void broadcastToSOA(int slot, int index);

    /// Adds k to the integers of pixel k in SOA register 0, which then describes four neighbouring pixels.
    void makeSeries(int slot);

private:
    struct Slot {
        JEXAlignedPtr<JEXScalarRegister> pScalar;
        JEXAlignedPtr<JEXSOARegister> pSOA;
        size_t size = 0;
        SlotState state = SlotState::unset;
    };

    const Slot& slotAt(int slot) const;
    JEXScalarRegister& scalarRegister(int slot, int index);

    std::vector<Slot> m_slots;
    bool m_bSOA;
};
