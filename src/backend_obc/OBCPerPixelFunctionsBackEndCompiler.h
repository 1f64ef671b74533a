#pragma once

#include "backend_obc/OBCPerPixelCompiledFunctions.h"
#include "platform/core/Pointers.h"

namespace Tarn::DazedIdarodar {

class Kernel;

/// Translates a valid kernel's `evaluatePixel` into Ostrel byte code, and leaves the kernel as it is.
///
/// It makes no diagnostics. For a kernel that is invalid, or that `OBCKernelAnalyzer` would refuse, it throws an
/// `InternalException` with the first error and its line; run the analyser first to give the user all of them.
class OBCPerPixelFunctionsBackEndCompiler {
public:
    explicit OBCPerPixelFunctionsBackEndCompiler(SharedPtr<Kernel> pKernel);

    OBCPerPixelCompiledFunctions perPixelCompiledFunctions() const { return compiledFunctions_; }

private:
    OBCPerPixelCompiledFunctions compiledFunctions_;
};

}  // namespace Tarn::DazedIdarodar
