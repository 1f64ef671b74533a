/*
 * Runs compiled code once in the runtime's context and turns what it left in registers into named
 * parameters. The constants are bound first, the code runs, and results are then read through the
 * function's register map; they stay in the context, so they must be read before the next run.
 * Plain outputs and arrays share one reader, which borrows an address from the context, copies the
 * value and gives the address back.
 */
#include "backend_jex/runtime/JEXRuntimeBase.h"

#include "backend_jex/runtime/Executor.h"
#include "backend_jex/runtime/RegisterValues.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

DataFlow::ParameterPtr readRegisters(JEXRuntimeContextBase& context, const RegisterMap::value_type& entry,
                                     int firstElement = 0, const int* pArraySizes = nullptr) {
    const auto& [name, reg] = entry;
    uint64_t cookie = 0;
    const void* pRegisters =
        context.GetRegisterAddress(cookie, reg.mRegType, reg.mStartOffset, 0, reg.mNumReg, firstElement, pArraySizes);
    TARN_CHECK(pRegisters, "OutputRegister");
    // The parameter is built from a copy of the registers, so the address can be given back right
    // after; releasing it earlier would end the loan while the value is still being read.
    auto pValue =
        ConstructParameterFromAddress(name, toVornikType(reg.mType), static_cast<const JEXScalarRegister*>(pRegisters));
    context.ReleaseRegisterAddress(cookie);
    return pValue;
}

}  // namespace

// When this throws, no object exists and no destructor runs, so a refused run leaves the flag set
// for the run that holds it.
JEXRuntimeBase::SoleRun::SoleRun(JEXRuntimeBase& runtime) : bRunning_(runtime.m_runFlag.bRunning) {
    // Only the run that finds the flag clear may clear it again.
    if (bRunning_.exchange(true, std::memory_order_acquire)) {
        TARN_FAIL(
            "Another run of this runtime is under way: a runtime serves one thread at a time, and each thread needs a "
            "runtime of its own");
    }
}

void JEXRuntimeBase::runOnce(const JEXFunction& function, const JEXRuntimeConstantsBase& constants) {
    m_pContext->BindConstantBuffers(&constants.constantContext());
    throwIfFailed(executeOnce(*m_pContext, function.code()));
}

DataFlow::ParameterPtr JEXRuntimeBase::ConstructParameterFromReg(const RegisterMap::value_type& entry) const {
    const SM4OperandType type = entry.second.mRegType;
    TARN_CHECK(type != SM4OperandType::indexableTemp && type != SM4OperandType::constantBuffer,
               "(regI->second.mRegType != D3D10_SB_OPERAND_TYPE_INDEXABLE_TEMP) && "
               "(regI->second.mRegType != D3D10_SB_OPERAND_TYPE_CONSTANT_BUFFER)");
    return readRegisters(*m_pContext, entry);
}

DataFlow::ParameterPtr JEXRuntimeBase::ConstructArrayParameterFromReg(const RegisterMap::value_type& entry,
                                                                      int firstElement,
                                                                      const TarnVector<int>& sizes) const {
    TARN_CHECK(entry.second.mRegType == SM4OperandType::indexableTemp,
               "regI->second.mRegType == D3D10_SB_OPERAND_TYPE_INDEXABLE_TEMP");
    return readRegisters(*m_pContext, entry, firstElement, sizes.data());
}

void JEXRuntimeBase::collectResults(const JEXFunction& function, DataFlow::ParameterSet& results) const {
    // Reading a value can throw, and the caller's set is then to stay as it was.
    DataFlow::ParameterSet all = results;
    // Entries of other register types are passed over. Arrays start after the plain temps: with
    // `m_numTemps` at 6, element 0 of the first array is temp 6.
    for (const auto& entry : *function.spSM4RegMap) {
        const SM4OperandType type = entry.second.mRegType;
        if (type == SM4OperandType::output)
            all.insert(ConstructParameterFromReg(entry));
        else if (type == SM4OperandType::indexableTemp)
            all.insert(
                ConstructArrayParameterFromReg(entry, function.contextInfo.m_numTemps, *function.spIndexableTempSizes));
    }
    results = std::move(all);
}

std::ostream& JEXRuntimeBase::GetOutputRegisterDebugString(std::ostream& out, Type::BasicType type, const char* name,
                                                           int reg, uint64_t count, const char* comment) const {
    // A matrix prints one line per column whatever `count` says, so its columns are what must fit:
    // a 4x4 at register 2 needs six outputs.
    const uint64_t nShown = Type(type).isMatrix() ? Type(type).columnCount() : count;
    TARN_CHECK(m_pContext && !m_pContext->isSOA() && reg >= 0 &&
                   reg + nShown <= static_cast<uint64_t>(m_pContext->info().m_numOutputs),
               "OutputRegister");
    formatRegisterDebugLines(out, type, name, reg, 0, m_pContext->scalarOutputRegister(reg), count, comment);
    return out;
}

}  // namespace Tarn::DazedIdarodar
