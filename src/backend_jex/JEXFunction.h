#pragma once

#include <iosfwd>

#include "JexShaderCompiler/runtime/ContextInfo.h"
#include "JexShaderCompiler/sm4/SM4Instruction.h"
#include "JexShaderCompiler/support/CompileOptions.h"
#include "JexShaderCompiler/x86/CodeContainer.h"
#include "backend_jex/RegInfo.h"

namespace Tarn::DazedIdarodar {

/// One function compiled for the CPU: its SM4 program, its machine code, and what a runtime must know to run it.
/// Any number of threads may read it.
struct JEXFunction {
    SharedPtr<const D3D10ShaderInstruction::SM4Program> spAsm;
    /// Null once cancelled.
    SharedPtr<WGFShaderCompiler::CCodeContainer> spCode;
    /// By array number. The arrays lie one after the other behind the temps.
    SharedPtr<const TarnVector<int>> spIndexableTempSizes;
    SharedPtr<const RegisterMap> spSM4RegMap;
    SharedPtr<const TarnMap<TarnString, uint32_t>> spImageNameToIndexMap_;
    JEXContextInfo contextInfo;
    WGFShaderCompiler::OptionFlags compileFlags = 0;

    uint32_t numInstructions() const { return static_cast<uint32_t>(spAsm->size()); }
    /// Whether the code expects SIMD-optimised image buffers.
    bool bSIMDOptimized() const { return compileFlags & WGFShaderCompiler::kImageLayoutOptions; }

    /// Null when the function has no such register.
    const RegInfo* findRegister(std::string_view name) const;
    /// Throws once the function has been cancelled.
    const WGFShaderCompiler::CCodeContainer& code() const;

    /// Overwrites the machine code with breakpoints and releases it. No run may be under way.
    void CancelAndDestroy();
};

/// Writes the SM4 program.
std::ostream& operator<<(std::ostream& out, const JEXFunction& function);

}  // namespace Tarn::DazedIdarodar
