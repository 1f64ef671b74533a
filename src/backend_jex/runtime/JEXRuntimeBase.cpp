#include "backend_jex/runtime/JEXRuntimeBase.h"

#include "backend_jex/runtime/Executor.h"
#include "backend_jex/runtime/RegisterValues.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

void JEXRuntimeBase::runOnce(const JEXFunction& function, const JEXRuntimeConstantsBase& constants) {
    m_pContext->BindConstantBuffers(&constants.constantContext());
    throwIfFailed(executeOnce(*m_pContext, function.code()));
}

DataFlow::ParameterPtr JEXRuntimeBase::ConstructParameterFromReg(const JEXFunction& function,
                                                                 const RegisterMap::value_type& entry) const {
    const auto& [name, reg] = entry;
    uint64_t cookie = 0;
    const void* pRegisters =
        m_pContext->GetRegisterAddress(cookie, reg.mRegType, reg.mStartOffset, 0, reg.mNumReg,
                                       function.contextInfo.m_numTemps, function.spIndexableTempSizes->data());
    TARN_CHECK(pRegisters, "OutputRegister");
    auto pValue =
        ConstructParameterFromAddress(name, toVornikType(reg.mType), static_cast<const JEXScalarRegister*>(pRegisters));
    m_pContext->ReleaseRegisterAddress(cookie);
    return pValue;
}

void JEXRuntimeBase::collectResults(const JEXFunction& function, DataFlow::ParameterSet& results) const {
    // Reading a value can throw, and the caller's set is then to stay as it was.
    DataFlow::ParameterSet all = results;
    for (const auto& entry : *function.spSM4RegMap) {
        const SM4OperandType type = entry.second.mRegType;
        if (type == SM4OperandType::output || type == SM4OperandType::indexableTemp)
            all.insert(ConstructParameterFromReg(function, entry));
    }
    results = std::move(all);
}

std::ostream& JEXRuntimeBase::GetOutputRegisterDebugString(std::ostream& out, Type::BasicType type, const char* name,
                                                           int reg, uint64_t count, const char* comment) const {
    const uint64_t nShown = Type(type).isMatrix() ? Type(type).columnCount() : count;
    TARN_CHECK(m_pContext && !m_pContext->isSOA() && reg >= 0 &&
                   reg + nShown <= static_cast<uint64_t>(m_pContext->info().m_numOutputs),
               "OutputRegister");
    formatRegisterDebugLines(out, type, name, reg, 0, m_pContext->scalarOutputRegister(reg), count, comment);
    return out;
}

}  // namespace Tarn::DazedIdarodar
