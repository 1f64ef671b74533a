/*
 * Turns kernel source into something that can be run again and again over fixed images. Source
 * goes through the front end first, and the checked kernel then goes to the JEX back end for the
 * CPU or the GLSL back end for the GPU. Both jobs compile in their constructors and keep the
 * result, so their run methods can be timed apart from that work.
 */
#include "Jobs.h"

#include <GL/gl.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "backend_glsl/GLSLPerPixelFunctionsBackEndCompiler.h"
#include "backend_jex/Compilers.h"
#include "front_end/KernelFrontEndCompiler.h"

namespace Bench {

using namespace Tarn;
using namespace Tarn::DazedIdarodar;

namespace {

template <class ImageSet, class Image>
SharedPtr<ImageSet> imagesFor(const Kernel& kernel, const Image& src, Image& dst) {
    const auto pImages = makeShared<ImageSet>();
    // A kernel that declares no input gets no "src" entry, though the caller still passes an
    // image.
    if (!kernel.kernelInterface().inputMap().empty()) pImages->inputImages["src"] = &src;
    pImages->outputImages["dst"] = &dst;
    return pImages;
}

}  // namespace

SharedPtr<Kernel> checkKernel(const std::string& source) {
    SharedPtr<Kernel> pKernel = KernelFrontEndCompiler(TarnString(source)).kernel();
    // A valid kernel returns here, so its warnings go unreported; for an invalid one all
    // diagnostics go into the exception, one to a line.
    if (pKernel->isValid()) return pKernel;
    std::ostringstream message;
    for (const ErrorWarningInfo& diagnostic : pKernel->errorsAndWarnings()) message << diagnostic << '\n';
    throw std::runtime_error(message.str());
}

MachineCode compileToMachineCode(const std::string& source) {
    using Compiler = IR2JEXPerPixelFunctionsBackEndCompiler;
    return Compiler(checkKernel(source), Compiler::SIMDImageOptimization).perPixelCompiledFunctions();
}

TarnVector<SharedPtr<Kernel>> compileChain(int nKernels) {
    TarnVector<SharedPtr<Kernel>> kernels;
    for (int i = 0; i < nKernels; ++i) kernels.push_back(checkKernel(chainLinkSource(i)));
    return kernels;
}

// Members are built in the order of their declaration, not of this list: code, images, constants,
// init, runtime. The image set needs the kernel inside the code, and init_ needs the first three,
// so the declarations must not be reordered. pConstants_ is not listed and is default-constructed
// by the time init_ reads it.
CPUJob::CPUJob(const Workload& workload, const ImageCPU& src, ImageCPU& dst)
    : pCode_(compileToMachineCode(workload.source)),
      pImages_(imagesFor<CPUInputOutputImageSet>(*pCode_->pKernel(), src, dst)),
      init_(pCode_, workload.parameters, {}, pImages_, dst.wholeRegion(), pConstants_),
      runtime_(init_) {}

void CPUJob::run() {
    runtime_.run(pImages_, pImages_->output().wholeRegion());
}

void CPUJob::runOnThreads(int nThreads) const {
    constexpr int kBandHeight = 8;
    const ImageCPU& dst = pImages_->output();
    std::atomic<int> nextRow = 0;
    // fetch_add hands each band to one thread only, and the height of the last band is clipped.
    // With 20 rows the bands start at 0, 8 and 16 and have 8, 8 and 4 rows; the next thread to ask
    // gets 24 and stops.
    const auto work = [&] {
        JEXPerPixelRuntime runtime(init_);
        for (int y; (y = nextRow.fetch_add(kBandHeight)) < dst.height();)
            runtime.run(pImages_, {{0, y}, {dst.width(), std::min(kBandHeight, dst.height() - y)}});
    };
    // A jthread joins when it is destroyed. The vector is declared after nextRow and work, so it
    // goes first, and the threads end while what they refer to still exists.
    std::vector<std::jthread> threads;
    while (std::ssize(threads) < nThreads) threads.emplace_back(work);
}

GPUJob::GPUJob(const Workload& workload, const ImageGPU& src, ImageGPU& dst)
    : pKernel_(checkKernel(workload.source)),
      parameters_(workload.parameters),
      pImages_(imagesFor<GPUInputOutputImageSet>(*pKernel_, src, dst)),
      runtime_(GLSLPerPixelFunctionsBackEndCompiler(pKernel_).perPixelCompiledFunctions()) {
    // The set points into this very object, so a job must stay at one address while it is in use.
    pImages_->pFramebuffer = &framebuffer_;
}

void GPUJob::run() {
    runtime_.run(parameters_, {}, pImages_);
    // OpenGL may only queue the drawing; without this wait a timing would leave out work still to
    // be done.
    glFinish();
}

}  // namespace Bench
