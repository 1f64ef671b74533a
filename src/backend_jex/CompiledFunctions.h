#pragma once

#include "backend_jex/JEXFunction.h"

// What the CPU compilers hand to the CPU runtimes. A copy of a record shares its functions.

class JEXHostBase;

namespace Tarn::DazedIdarodar {

class Kernel;

/// Which of a kernel's per-pixel functions expect SIMD-optimised buffers.
enum class JEXPerPixelSIMDOptCompiled_e { none, all, pointwiseOnly };

class JEXPerPixelCompiledFunctions {
public:
    const SharedPtr<const Kernel>& pKernel() const { return pKernel_; }
    const JEXFunction& general() const { return *pGeneral_; }
    /// The variant that streams through its one input; null unless the kernel is point-wise.
    const JEXFunction* pPointwise() const { return pPointwise_.get(); }
    /// The test engine that holds the machine code; null when this process does.
    JEXHostBase* pHost() const { return pHost_.get(); }
    /// The inputs that the per-pixel code may sample anywhere but at outCoord(), the pixel that it writes.
    const TarnSet<TarnString>& inputsSampledAway() const { return inputsSampledAway_; }
    /// The inputs that it samples with the linear filter, which reads one texel only where the coordinate falls
    /// exactly on a pixel's centre.
    const TarnSet<TarnString>& inputsSampledLinearly() const { return inputsSampledLinearly_; }

    JEXContextInfo getContextInfo() const;
    JEXPerPixelSIMDOptCompiled_e getSIMDOpt() const;
    /// Destroys the machine code; later runs throw.
    void CancelAndDestroy();

private:
    friend struct Tarn::Construct;
    friend class IR2JEXPerPixelFunctionsBackEndCompiler;
    explicit JEXPerPixelCompiledFunctions(SharedPtr<const Kernel> pKernel) : pKernel_(std::move(pKernel)) {}

    SharedPtr<const Kernel> pKernel_;
    SharedPtr<JEXFunction> pGeneral_;
    SharedPtr<JEXFunction> pPointwise_;
    SharedPtr<JEXHostBase> pHost_;
    TarnSet<TarnString> inputsSampledAway_;
    TarnSet<TarnString> inputsSampledLinearly_;
};

class JEXPerFrameCompiledFunctions {
public:
    // Null for a function that the kernel does not define.
    const JEXFunction* pEvaluateDependents() const { return pEvaluateDependents_.get(); }
    const JEXFunction* pNeeded() const { return pNeeded_.get(); }
    const JEXFunction* pChanged() const { return pChanged_.get(); }
    const JEXFunction* pGenerated() const { return pGenerated_.get(); }

    /// The kernel's inputs in declaration order.
    const TarnVector<TarnString>& orderedImageParameters() const { return orderedImageParameters_; }

    /// Empty when there is no function.
    JEXContextInfo getContextInfo() const;
    void CancelAndDestroy() const;

    friend std::ostream& operator<<(std::ostream& out, const JEXPerFrameCompiledFunctions& functions);

private:
    friend struct Tarn::Construct;
    friend class IR2JEXPerFrameFunctionsBackEndCompiler;
    explicit JEXPerFrameCompiledFunctions(TarnVector<TarnString> orderedImageParameters)
        : orderedImageParameters_(std::move(orderedImageParameters)) {}

    TarnVector<JEXFunction*> functions() const;

    SharedPtr<JEXFunction> pEvaluateDependents_;
    SharedPtr<JEXFunction> pNeeded_;
    SharedPtr<JEXFunction> pChanged_;
    SharedPtr<JEXFunction> pGenerated_;
    TarnVector<TarnString> orderedImageParameters_;
};

class IR2JEXGeneralPurposeCompiledFunctions {
public:
    /// Null when the program has no function of the name asked for.
    const JEXFunction* pFunction() const { return pFunction_.get(); }
    /// Empty when there is no function.
    JEXContextInfo getContextInfo() const;

private:
    friend class IR2JEXGeneralPurposeBackEndCompiler;
    SharedPtr<JEXFunction> pFunction_;
};

/// Writes the SM4 programs.
std::ostream& operator<<(std::ostream& out, const JEXPerPixelCompiledFunctions& functions);

}  // namespace Tarn::DazedIdarodar
