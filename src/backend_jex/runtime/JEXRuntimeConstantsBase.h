#pragma once

#include "JexShaderCompiler/runtime/ConstantContext.h"
#include "backend_jex/RegInfo.h"
#include "platform/data_flow/ParameterBase.h"

namespace Tarn::DazedIdarodar {

/// The constant buffers of a run. A host keeps one between runs to save allocations; every set-up and every
/// per-frame call that is given it rewrites it, so runs that overlap each need their own.
class JEXRuntimeConstantsBase {
public:
    JEXRuntimeConstantsBase(bool bSOA, int numSlots) : m_constCtx(bSOA, numSlots) {}

    /// Leaves the pointer alone if its object will do, and otherwise points it at a new one.
    static void ensure(SharedPtr<JEXRuntimeConstantsBase>& pConstants, bool bSOA, int numSlots);

    const JEXConstantContext& constantContext() const { return m_constCtx; }

    /// Gives each constant of the map its room, and zero for a value.
    void dedicateTo(SharedPtr<const RegisterMap> pRegisters);
    bool isDedicatedTo(const SharedPtr<const RegisterMap>& pRegisters) const { return m_pRegisters == pRegisters; }

    /// Makes the slot hold at least `count` registers. One that grows is all zeros afterwards.
    void InitializeConstantBuffer(int slot, int count);
    /// Writes the value from register `index2D` on. Only for register 0 does the slot grow to fit.
    void SetConstantBuffer(int slot, const DataFlow::ParameterPtr& pParameter, int index2D);
    /// Writes an int4 that is larger by one in each next pixel of the four.
    void SetConstantBufferSOASeries(int slot, const DataFlow::ParameterPtr& pParameter);

    /// A parameter of the register's type: with its present value, or else zero.
    DataFlow::ParameterPtr ConstructConstantParameterFromReg(const RegisterMap::value_type& entry, bool bFill);
    std::ostream& GetCBDebugString(std::ostream& out, Type::BasicType type, const char* name, int slot, uint64_t count,
                                   const char* comment, int element) const;

private:
    void clear(int slot);
    void write(int slot, int index, const JEXScalarRegister& value);

    JEXConstantContext m_constCtx;
    SharedPtr<const RegisterMap> m_pRegisters;
};

}  // namespace Tarn::DazedIdarodar
