#pragma once

#include "backend_obc/OBCPerPixelCompiledFunctions.h"
#include "platform/core/Pointers.h"

namespace Tarn::DazedIdarodar {

class Kernel;

/// Translates a valid kernel's `evaluatePixel` into Ostrel byte code, and leaves the kernel as it is.
///
/// It makes no diagnostics: what it cannot translate throws an `InternalException`. Run an `OBCKernelAnalyzer` first
/// to tell the user about the usual reasons.
class OBCPerPixelFunctionsBackEndCompiler {
public:
    explicit OBCPerPixelFunctionsBackEndCompiler(SharedPtr<Kernel> pKernel);

    OBCPerPixelCompiledFunctions perPixelCompiledFunctions() const { return compiledFunctions_; }

private:
    OBCPerPixelCompiledFunctions compiledFunctions_;
};

}  // namespace Tarn::DazedIdarodar
