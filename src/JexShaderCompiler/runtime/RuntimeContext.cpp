/*
 * A context owns the data blocks and register arrays of a running function and fills the blocks
 * with raw pointers for the code to follow. The constructor attaches inputs and outputs to the
 * block of its mode; constants, resources and the exception flag are bound later and stay the
 * caller's property, so they must live as long as code may use them.
 */
#include "JexShaderCompiler/runtime/RuntimeContext.h"

#include <numeric>

#include "JexShaderCompiler/runtime/ConstantContext.h"
#include "JexShaderCompiler/runtime/Storage.h"
#include "JexShaderCompiler/support/Errors.h"

namespace {

template <class Block, class Register>
void attachRegisters(Block& block, JEXAlignedPtr<Register>& pInputs, JEXAlignedPtr<Register>& pOutputs,
                     const JEXContextInfo& info) {
    pInputs = jexAllocate<Register>(info.m_numInputs);
    pOutputs = jexAllocate<Register>(info.m_numOutputs);
    // Only a new context starts with zeroed outputs; its inputs stay uninitialised until somebody
    // writes them.
    std::fill_n(pOutputs.get(), info.m_numOutputs, Register{});
    block.m_pInputs = pInputs.get();
    block.m_pOutputs = pOutputs.get();
}

}  // namespace

// Unknown counts become one register, and the temps are always the block's full 8192: an info of
// -1 inputs, 5 outputs and 100 temps is kept as 1, 5 and 8192. The scalar block exists in both
// modes.
JEXRuntimeContext::JEXRuntimeContext(bool bSOA, const JEXContextInfo& info)
    : JEXRuntimeContextBase(nullptr, bSOA),
      m_pScalarData(jexAllocate<JEXScalarRuntimeData>()),
      m_info(std::max(info.m_numInputs, 1), std::max(info.m_numOutputs, 1), info.m_numConstantBuffers, kJEXNumTemps) {
    if (bSOA) {
        m_pSOAData = jexAllocate<JEXSOARuntimeData>();
        attachRegisters(*m_pSOAData, m_pSOAInputs, m_pSOAOutputs, m_info);
    } else {
        attachRegisters(*m_pScalarData, m_pScalarInputs, m_pScalarOutputs, m_info);
    }
}

void JEXRuntimeContext::BindConstantBuffers(const JEXSharedConstantData* pConstants) {
    const auto* pStorage = dynamic_cast<const JEXConstantContext*>(pConstants);
    // SOA storage also has scalar copies and so serves either mode, while scalar storage cannot
    // serve an SOA context.
    JIT_ASSERT(pStorage && (pStorage->IsSOA4() || !isSOA()));
    for (int slot = 0; slot < int{kJEXNumConstantBuffers}; ++slot) {
        const bool bBound = slot < pStorage->numSlots();
        const auto size = static_cast<uint32_t>(bBound ? pStorage->slotSize(slot) : 0);
        if (isSOA()) {
            // The block keeps the address itself, which is why a slot that grows must be bound
            // again.
            m_pSOAData->m_pConstantBuffers[slot] = bBound ? pStorage->SOASlotAddress(slot) : nullptr;
            m_pSOAData->m_constantBufferSizes[slot] = JEXVector::broadcast(size);
        } else {
            m_pScalarData->m_pConstantBuffers[slot] = bBound ? pStorage->slotAddress(slot) : nullptr;
            m_pScalarData->m_constantBufferSizes[slot] = size;
        }
    }
}

void* JEXRuntimeContext::GetRegisterAddress(uint64_t& cookie, RegisterType type, int index, uint64_t, int,
                                            int firstElement, const int* pArraySizes) {
    cookie = 1;
    if (type == RegisterType::output && m_pScalarOutputs) return scalarOutputRegister(index);
    if (type != RegisterType::indexableTemp) return nullptr;
    // With array sizes 4, 8 and 2 from register 10, array 2 starts at 10 + 4 + 8 = 22. Without
    // sizes the index is ignored.
    const int first = pArraySizes ? std::accumulate(pArraySizes, pArraySizes + index, firstElement) : firstElement;
    return &m_pScalarData->m_registers[first];
}

void JEXRuntimeContext::ReleaseRegisterAddress(uint64_t& cookie) {
    cookie = 0;
}

void JEXRuntimeContext::setExceptionFlagAddress(int32_t* pFlag) {
    m_pScalarData->m_call.m_pExceptionFlag = pFlag;
    if (isSOA()) m_pSOAData->m_call.m_pExceptionFlag = pFlag;
}

// The argument is the start of an array indexed by slot: slot 2 is bound to the third descriptor.
void JEXRuntimeContext::setResourceDesc(const JEXResourceDesc* pDescs, unsigned slot) {
    JIT_ASSERT(slot < kJEXNumResources);
    (isSOA() ? m_pSOAData->m_pResources : m_pScalarData->m_pResources)[slot] = &pDescs[slot];
}
