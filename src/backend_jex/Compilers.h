#pragma once

#include "backend_jex/CompiledFunctions.h"

// The CPU back ends. Each does its whole compile in its constructor, and throws `InternalException` for a source with
// errors and for one that the CPU road cannot take.

namespace WGFShaderCompiler {
struct MathRoutineTable;
}

namespace Tarn::DazedIdarodar {

class GeneralPurposeIntermediate;

/// Knows the routines that generated code calls for its mathematics.
class JEXBackEndCompilerBase {
public:
    JEXBackEndCompilerBase();

protected:
    const WGFShaderCompiler::MathRoutineTable* pMathRoutineTable_;
};

/// Compiles `evaluatePixel`, for a `JEXPerPixelRuntime`.
class IR2JEXPerPixelFunctionsBackEndCompiler : public JEXBackEndCompilerBase {
public:
    enum ImageOptimization {
        NoImageOptimization,
        SIMDImageOptimization,  ///< Faster code that runs only on SIMD-optimised images.
    };

    /// For testing: has another process compile the code and run it.
    struct ExtArgs {
        enum Target : uint32_t {
            CPUEngine,   ///< The engine program, which must lie beside the host's.
            WideDevice,  ///< Sixteen pixels at a time. Nothing starts such a device, so the compile fails.
        };

        const char* pArguments;  ///< For the engine, separated by blanks; may be null.
        Target target;
    };

    /// While this is set, each compile starts an engine that lives as long as the compiled functions. Their runtimes
    /// then share it, and so must not run at the same time.
    static const ExtArgs* m_pExtArgs;

    explicit IR2JEXPerPixelFunctionsBackEndCompiler(const SharedPtr<Kernel>& pKernel,
                                                    ImageOptimization optimization = NoImageOptimization);

    SharedPtr<JEXPerPixelCompiledFunctions> perPixelCompiledFunctions() const { return pCompiledFunctions_; }

    /// From now on, no compile and no run in this process uses anything newer than SSE2.
    static void DisableSSE4();

private:
    void RemoteProcessInit();
    void RemoteProcessCompile(const JEXFunction& function);

    SharedPtr<JEXPerPixelCompiledFunctions> pCompiledFunctions_;
};

/// Compiles `evaluateDependents`, `needed`, `changed` and `generated`, for a `JEXPerFrameRuntime`.
class IR2JEXPerFrameFunctionsBackEndCompiler : public JEXBackEndCompilerBase {
public:
    explicit IR2JEXPerFrameFunctionsBackEndCompiler(const SharedPtr<Kernel>& pKernel);

    SharedPtr<const JEXPerFrameCompiledFunctions> perFrameCompiledFunctions() const { return pCompiledFunctions_; }

private:
    SharedPtr<JEXPerFrameCompiledFunctions> pCompiledFunctions_;
};

/// Compiles one function of a general-purpose program, for an `IR2JEXGeneralPurposeRuntime`.
class IR2JEXGeneralPurposeBackEndCompiler : public JEXBackEndCompilerBase {
public:
    IR2JEXGeneralPurposeBackEndCompiler(const SharedPtr<GeneralPurposeIntermediate>& pIntermediate,
                                        const TarnString& functionName);

    SharedPtr<IR2JEXGeneralPurposeCompiledFunctions> pCompiledFunctions() const { return pCompiledFunctions_; }

private:
    SharedPtr<IR2JEXGeneralPurposeCompiledFunctions> pCompiledFunctions_;
};

}  // namespace Tarn::DazedIdarodar
