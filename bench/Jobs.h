#pragma once

#include "Workloads.h"
#include "backend_glsl/GLSLPerPixelRuntime.h"
#include "backend_jex/runtime/JEXPerPixelRuntime.h"

// A workload compiled for one road and bound to its images, which must outlive it.

namespace Bench {

using MachineCode = Tarn::SharedPtr<Tarn::DazedIdarodar::JEXPerPixelCompiledFunctions>;

/// Through the front end; a kernel with errors throws.
Tarn::SharedPtr<Tarn::DazedIdarodar::Kernel> checkKernel(const std::string& source);

/// All the way from source, for SIMD buffers.
MachineCode compileToMachineCode(const std::string& source);

/// The kernels of `chainLinkSource`, checked and ready to fuse.
Tarn::TarnVector<Tarn::SharedPtr<Tarn::DazedIdarodar::Kernel>> compileChain(int nKernels);

class CPUJob {
public:
    CPUJob(const Workload& workload, const Tarn::ImageCPU& src, Tarn::ImageCPU& dst);

    void run();
    /// Each thread has a runtime of its own, and takes bands of rows until none is left.
    void runOnThreads(int nThreads) const;

private:
    MachineCode pCode_;
    Tarn::SharedPtr<Tarn::DazedIdarodar::CPUInputOutputImageSet> pImages_;
    Tarn::SharedPtr<Tarn::DazedIdarodar::JEXRuntimeConstantsBase> pConstants_;
    Tarn::DazedIdarodar::JEXPerPixelRuntimeInit init_;
    Tarn::DazedIdarodar::JEXPerPixelRuntime runtime_;
};

class GPUJob {
public:
    GPUJob(const Workload& workload, const Tarn::ImageGPU& src, Tarn::ImageGPU& dst);

    /// Returns when the drawing is done. The driver puts off most of its compiling until the first run.
    void run();

private:
    Tarn::SharedPtr<Tarn::DazedIdarodar::Kernel> pKernel_;
    Tarn::DataFlow::ParameterSet parameters_;
    Tarn::OGL::Framebuffer framebuffer_;
    Tarn::SharedPtr<Tarn::DazedIdarodar::GPUInputOutputImageSet> pImages_;
    Tarn::DazedIdarodar::GLSLPerPixelRuntime runtime_;
};

}  // namespace Bench
