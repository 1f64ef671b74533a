#pragma once

#include "backend_jex/JEXFunction.h"
#include "tarnir/model/Forward.h"

namespace WGFShaderCompiler {
struct MathRoutineTable;
}

namespace Tarn::DazedIdarodar {

/// Where per-pixel code is to run. For any target but the first, whoever runs it makes the machine code.
enum class CodeTarget { thisProcess, engine, wideDevice };

/// Takes the functions of one optimised module through SM4 to machine code.
class IR2JEXBackEndCompiler {
public:
    IR2JEXBackEndCompiler(const WGFShaderCompiler::MathRoutineTable* pMathRoutineTable, ir::ModulePtr pModule,
                          TarnString kernelName = {}, bool bSIMDOptimizedBuffers = false)
        : pMathRoutineTable_(pMathRoutineTable),
          pModule_(std::move(pModule)),
          kernelName_(std::move(kernelName)),
          bSIMDOptimizedBuffers_(bSIMDOptimizedBuffers) {}

    /// Code that fills a row, four pixels at a time.
    SharedPtr<JEXFunction> compileEvaluatePixel(bool bPointwise, CodeTarget target) const;
    /// Code that runs a per-frame or general-purpose function once; null when the module has none of that name.
    SharedPtr<JEXFunction> compileNamedFunction(const TarnString& name) const;

private:
    void compileFunction(JEXFunction& function, const TarnString& name, bool bIsPerFrame) const;

    const WGFShaderCompiler::MathRoutineTable* pMathRoutineTable_;
    ir::ModulePtr pModule_;
    TarnString kernelName_;
    bool bSIMDOptimizedBuffers_;
};

}  // namespace Tarn::DazedIdarodar
