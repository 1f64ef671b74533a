#pragma once

#include "JexShaderCompiler/runtime/ContextInfo.h"
#include "JexShaderCompiler/runtime/DataBlocks.h"
#include "JexShaderCompiler/sm4/SM4Operand.h"
#include "JexShaderCompiler/support/MemoryHooks.h"

class JEXHostBase;
class JEXSharedConstantData;

/// Where compiled code keeps its state: in this process, or behind a device host.
class JEXRuntimeContextBase {
public:
    using RegisterType = D3D10ShaderInstruction::SM4OperandType;

    virtual ~JEXRuntimeContextBase() = default;

    /// Makes the code read these constants. Bind them again after a slot has grown.
    virtual void BindConstantBuffers(const JEXSharedConstantData* pConstants) = 0;

    /// Output register `index`, or the first register of indexable array `index`: the arrays, of the given sizes, lie
    /// one after the other from register `firstElement`. Null for any other register type. The address is good until
    /// the cookie is released.
    virtual void* GetRegisterAddress(uint64_t& cookie, RegisterType type, int index, uint64_t reserved,
                                     int numRegisters, int firstElement, const int* pArraySizes) = 0;
    virtual void ReleaseRegisterAddress(uint64_t& cookie) = 0;

    bool isSOA() const { return m_mode == kJEXPixelsPerGroup; }

    JEXHostBase* const m_pHost;  ///< Null in a local context.
    const int m_mode;            ///< The pixels that one step of the code handles.

protected:
    JEXRuntimeContextBase(JEXHostBase* pHost, bool bSOA) : m_pHost(pHost), m_mode(bSOA ? kJEXPixelsPerGroup : 1) {}
};

/// The data blocks and the input and output registers of one running function. It serves one runtime at a time.
class JEXRuntimeContext : public JEXRuntimeContextBase {
public:
    /// Throws std::bad_alloc.
    JEXRuntimeContext(bool bSOA, const JEXContextInfo& info);

    /// Binds as many slots as a block holds, and unbinds those that the constants lack.
    void BindConstantBuffers(const JEXSharedConstantData* pConstants) override;
    void* GetRegisterAddress(uint64_t& cookie, RegisterType type, int index, uint64_t reserved, int numRegisters,
                             int firstElement, const int* pArraySizes) override;
    void ReleaseRegisterAddress(uint64_t& cookie) override;

    void setExceptionFlagAddress(int32_t* pFlag);
    void setResourceDesc(const JEXResourceDesc* pDescs, unsigned slot);

    const JEXContextInfo& info() const { return m_info; }

    JEXScalarRuntimeData& scalarData() const { return *m_pScalarData; }
    JEXScalarRegister* scalarInputRegister(int index) const { return m_pScalarInputs.get() + index; }
    JEXScalarRegister* scalarOutputRegister(int index) const { return m_pScalarOutputs.get() + index; }

    // Only in an SOA context, which in turn has no scalar inputs and outputs.
    JEXSOARuntimeData& SOAData() const { return *m_pSOAData; }
    JEXSOARegister* SOAInputRegister(int index) const { return m_pSOAInputs.get() + index; }
    JEXSOARegister* SOAOutputRegister(int index) const { return m_pSOAOutputs.get() + index; }

    /// The argument for the entry point of code of this context's mode.
    void* dataBlock() const { return isSOA() ? static_cast<void*>(m_pSOAData.get()) : m_pScalarData.get(); }

private:
    JEXAlignedPtr<JEXScalarRegister> m_pScalarInputs, m_pScalarOutputs;
    JEXAlignedPtr<JEXSOARegister> m_pSOAInputs, m_pSOAOutputs;
    JEXAlignedPtr<JEXScalarRuntimeData> m_pScalarData;
    JEXAlignedPtr<JEXSOARuntimeData> m_pSOAData;
    JEXContextInfo m_info;
};
