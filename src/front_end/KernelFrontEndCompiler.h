#pragma once

#include "front_end/Definitions.h"
#include "kernel/Kernel.h"
#include "parser/FunctionLibrary.h"

namespace Tarn::DazedIdarodar {

class FrontEndCompiler;

/// Compiles a kernel's source. There is always a kernel afterwards: faults of the source are its diagnostics.
class KernelFrontEndCompiler {
public:
    /// `pFunctionLibrary` holds what the source may import, and may be null.
    explicit KernelFrontEndCompiler(const TarnString& source, SharedPtr<const FunctionLibrary> pFunctionLibrary = {},
                                    const Definitions& definitions = {});

    SharedPtr<Kernel> kernel() const { return pKernel_; }

private:
    static SharedPtr<Kernel> failedKernel(Diagnostics diagnostics);
    /// Splits, checks and analyses the tree of a source that parsed.
    static SharedPtr<Kernel> analyzedKernel(const FrontEndCompiler& compiler);

    SharedPtr<Kernel> pKernel_;
};

/// Reads a kernel's name and metadata without compiling its body. Faults of the source are not reported.
class KernelFrontEndMetadataExtractor {
public:
    explicit KernelFrontEndMetadataExtractor(const TarnString& source, const Definitions& definitions = {});

    const TarnString& name() const { return name_; }
    const Metadata& kernelMetadata() const { return kernelMetadata_; }

private:
    TarnString name_;
    Metadata kernelMetadata_;
};

}  // namespace Tarn::DazedIdarodar
