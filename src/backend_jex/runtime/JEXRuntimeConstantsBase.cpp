/*
 * Keeps the constant buffers that compiled code reads, as slots of four-word registers. A set-up
 * picks or makes an object with `ensure`, dedicates it to a kernel's register map, which zeroes
 * the slots, and then writes values into them. Value and zero writes share one path, so that the
 * four-pixel copy, where there is one, follows the scalar copy.
 */
#include "backend_jex/runtime/JEXRuntimeConstantsBase.h"

#include <bit>
#include <utility>

#include "backend_jex/runtime/RegisterValues.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

void JEXRuntimeConstantsBase::ensure(SharedPtr<JEXRuntimeConstantsBase>& pConstants, bool bSOA, int numSlots) {
    // A four-pixel object also serves one-pixel code, but not the reverse. A replaced object lives
    // on for as long as another holder shares it.
    if (pConstants && pConstants->m_constCtx.numSlots() >= numSlots && (pConstants->m_constCtx.IsSOA4() || !bSOA))
        return;
    pConstants = makeShared<JEXRuntimeConstantsBase>(bSOA, numSlots);
}

void JEXRuntimeConstantsBase::write(int slot, int index, const JEXScalarRegister& value) {
    m_constCtx.writeInt(slot, index, std::bit_cast<std::array<int32_t, 4>>(value));
    if (m_constCtx.IsSOA4()) m_constCtx.broadcastToSOA(slot, index);
}

void JEXRuntimeConstantsBase::clear(int slot) {
    for (size_t index = 0; index < m_constCtx.slotSize(slot); ++index) write(slot, static_cast<int>(index), {});
}

void JEXRuntimeConstantsBase::dedicateTo(SharedPtr<const RegisterMap> pRegisters) {
    // Holding the map keeps its address from being reused, which lets `isDedicatedTo` compare
    // pointers alone.
    m_pRegisters = std::move(pRegisters);
    for (const auto& [name, reg] : *m_pRegisters) {
        if (reg.mRegType != SM4OperandType::constantBuffer || reg.mSlotOffset != 0) continue;
        m_constCtx.growSlot(reg.mStartOffset, reg.mNumReg);
        // Code checks an index against the slot's size, which an earlier kernel may have left larger than the array.
        clear(reg.mStartOffset);
    }
}

void JEXRuntimeConstantsBase::InitializeConstantBuffer(int slot, int count) {
    // Growth wipes values already in the slot: one with 2 registers that is asked for 4 ends with
    // four zeros, while a request for 2 changes nothing.
    if (std::cmp_greater_equal(m_constCtx.slotSize(slot), count)) return;
    m_constCtx.growSlot(slot, count);
    clear(slot);
}

void JEXRuntimeConstantsBase::SetConstantBuffer(int slot, const DataFlow::ParameterPtr& pParameter, int index2D) {
    const auto registers = registersOf(pParameter);
    const Type type = typeOfParameter(pParameter);
    TARN_CHECK(!type.isArray() || index2D == 0, "!(isArray && index2D)");

    // A matrix starts at register 0 whatever `index2D` is. A float4 with `index2D` 3 fills
    // register 3 without growing the slot, so room for it must have been made before.
    int index = type.isMatrix() ? 0 : index2D;
    if (index == 0) m_constCtx.growSlot(slot, registers.size());
    for (const JEXScalarRegister& value : registers) write(slot, index++, value);
}

void JEXRuntimeConstantsBase::SetConstantBufferSOASeries(int slot, const DataFlow::ParameterPtr& pParameter) {
    SetConstantBuffer(slot, pParameter, 0);
    TARN_CHECK(m_constCtx.IsSOA4(), "m_pConstCtx->IsSOA4()");
    TARN_CHECK(typeOfParameter(pParameter) == Type::INT4, "false");
    // This must follow the write, which gives all four pixels the same value; a later write to the
    // register would undo the series.
    m_constCtx.makeSeries(slot);
}

DataFlow::ParameterPtr JEXRuntimeConstantsBase::ConstructConstantParameterFromReg(const RegisterMap::value_type& entry,
                                                                                  bool bFill) {
    const auto& [name, reg] = entry;
    TARN_CHECK(reg.mRegType == SM4OperandType::constantBuffer,
               "regI->second.mRegType == D3D10_SB_OPERAND_TYPE_CONSTANT_BUFFER");
    const auto slot = static_cast<int>(reg.mStartOffset);
    InitializeConstantBuffer(slot, static_cast<int>(reg.mSlotOffset + reg.mNumReg));
    return ConstructParameterFromAddress(name, toVornikType(reg.mType),
                                         bFill ? m_constCtx.slotAddress(slot) + reg.mSlotOffset : nullptr);
}

std::ostream& JEXRuntimeConstantsBase::GetCBDebugString(std::ostream& out, Type::BasicType type, const char* name,
                                                        int slot, uint64_t count, const char* comment,
                                                        int element) const {
    const uint64_t nShown = Type(type).isMatrix() ? Type(type).columnCount() : count;
    // At least one register must exist even when `count` is 0, because the formatter prints one
    // line for a float register at a nonzero element regardless of the count.
    TARN_CHECK(element >= 0 && element + std::max<uint64_t>(nShown, 1) <= m_constCtx.slotSize(slot), "OutputRegister");
    formatRegisterDebugLines(out, type, name, slot, element, m_constCtx.slotAddress(slot) + element, count, comment);
    return out;
}

}  // namespace Tarn::DazedIdarodar
