/*
 * Values go into a slot's scalar copy first, broadcastToSOA then spreads a register over four
 * pixels, and makeSeries can turn register 0 into a series. Each step works on what the one before
 * left, and a slot has no registers until growSlot has run.
 */
#include "JexShaderCompiler/runtime/ConstantContext.h"

#include <algorithm>
#include <bit>

#include "JexShaderCompiler/runtime/Storage.h"
#include "JexShaderCompiler/support/Errors.h"

JEXConstantContext::JEXConstantContext(bool bSOA, int numSlots) : m_slots(std::max(numSlots, 0)), m_bSOA(bSOA) {}

void JEXConstantContext::growSlot(int slot, size_t numRegisters) {
    if (slotSize(slot) >= numRegisters) return;
    // Replacing the whole slot resets its state to unset, and addresses taken from it earlier are
    // no longer good.
    m_slots[slot] = {.pScalar = jexAllocate<JEXScalarRegister>(numRegisters),
                     .pSOA = m_bSOA ? jexAllocate<JEXSOARegister>(numRegisters) : nullptr,
                     .size = numRegisters};
}

// True is stored as the integer 1, not as all ones.
void JEXConstantContext::writeBool(int slot, int index, const std::array<bool, 4>& values) {
    writeInt(slot, index, {values[0], values[1], values[2], values[3]});
}

void JEXConstantContext::writeInt(int slot, int index, const std::array<int32_t, 4>& values) {
    scalarRegister(slot, index) = std::bit_cast<JEXScalarRegister>(values);
}

void JEXConstantContext::writeFloat(int slot, int index, const std::array<float, 4>& values) {
    scalarRegister(slot, index) = std::bit_cast<JEXScalarRegister>(values);
}

void JEXConstantContext::broadcastToSOA(int slot, int index) {
    JIT_ASSERT(IsSOA4());
    const JEXScalarRegister& value = scalarRegister(slot, index);
    SOASlotAddress(slot)[index] = JEXSOARegister::broadcast(value);
    m_slots[slot].state = SlotState::broadcast;
}

// An x of 10 in all four pixels becomes 10, 11, 12, 13. The sum is made in place, so a second call
// without a new broadcast would give 10, 12, 14, 16.
void JEXConstantContext::makeSeries(int slot) {
    JIT_ASSERT(SOASlotAddress(slot) != nullptr);
    for (JEXVector& component : SOASlotAddress(slot)->components) {
        for (uint32_t pixel = 0; pixel < kJEXPixelsPerGroup; ++pixel) component.lanes[pixel] += pixel;
    }
    m_slots[slot].state = SlotState::series;
}

const JEXConstantContext::Slot& JEXConstantContext::slotAt(int slot) const {
    JIT_ASSERT(slot >= 0 && slot < numSlots());
    return m_slots[slot];
}

JEXScalarRegister& JEXConstantContext::scalarRegister(int slot, int index) {
    // The cast turns a negative index into a huge one, which fails the same test.
    JIT_ASSERT(static_cast<size_t>(index) < slotSize(slot));
    return slotAddress(slot)[index];
}
