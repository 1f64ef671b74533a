// Measures generated code against the same kernels on Mesa's software renderer, plain C++ and memcpy, and the IR
// passes beside the front end.
// --benchmark_filter=REGEX times only some of the actions, and leaves out the measurements of memory.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <optional>

#include "JexShaderCompiler/support/CpuFeatures.h"
#include "Jobs.h"
#include "Library.h"
#include "Memory.h"
#include "Timings.h"
#include "concatenation/Concatenation.h"
#include "platform/Siblings.h"
#include "platform/headless/HeadlessContext.h"
#include "tarnir/passes/Pipeline.h"

namespace Bench {

using namespace Tarn;

namespace {

using Workloads = std::vector<Workload>;

// Each pair is compiled or fused at both lengths to show how the cost grows. 500 statements are
// ten times 50 and 160 links are four times 40, so reported ratios near 10 and 4 mean linear
// growth, and higher ones mean worse.
constexpr int kShortKernel = 50, kLongKernel = 500;
constexpr int kShortChain = 40, kLongChain = 160;
constexpr int kManyThreads = 8;
constexpr int kPassesStatements = 5000, kPassesFunctions = 2000;
// The names are printed and are also the start of action names such as "straight-line50", which
// measure and reportRatios each put together for themselves.
constexpr std::pair<Flow, const char*> kFlows[] = {{Flow::straight, "straight-line"}, {Flow::branching, "branching"}};

/// How often the upper halves were in use as a GPU run ended, and as the JIT's run after it started.
struct UpperHalves {
    void note(long& nInUse) {
        const std::optional<uint32_t> state = registerStateInUse();
        bKnown = state.has_value();
        // A state that cannot be read counts as not in use, and bKnown then tells
        // reportUpperHalves to print no counts.
        nInUse += (state.value_or(0) & kUpperHalvesState) != 0;
    }
    bool bKnown = false;
    long nRuns = 0, nAfterGPU = 0, nAtJITStart = 0;
};

/// The peak is that of the whole process, so this must come before anything else that is large.
void reportPeakMemory() {
    for (const auto& [flow, name] : kFlows) {
        compileToMachineCode(longKernelSource(flow, kLongKernel));
        // VmHWM is a high-water mark and never falls, so the second figure is at least the first,
        // and equals it if the branching kernel needs no more memory. The file gives kilobytes,
        // hence the division.
        std::printf("peak memory, %d %s statements: %.1f MB\n", kLongKernel, name, processKilobytes("VmHWM") / 1024.0);
    }
}

/// The heap counts the freed blocks in its caches as in use, so a few kilobytes either way mean nothing.
void reportGrowth(const Workloads& workloads) {
    constexpr int kWarmUpCycles = 1000, kCycles = 10'000, kSize = 8;
    const ImageCPU src = patternedImage(kSize);
    ImageCPU dst = blankImage(kSize);
    const auto cycle = [&](int count) {
        // Takes the workloads in turn, and each job is destroyed at the end of its statement. With
        // five workloads, each is compiled and run 200 times in the warm-up and 2000 times in the
        // measured cycles.
        for (int i = 0; i < count; ++i) CPUJob(workloads[i % workloads.size()], src, dst).run();
        return std::pair(processKilobytes("VmRSS"), heapBytesInUse());
    };
    // What is allocated once and kept during the warm-up is in both readings and cancels out; only
    // what keeps piling up afterwards shows as growth.
    const auto [residentBefore, heapBefore] = cycle(kWarmUpCycles);
    const auto [resident, heap] = cycle(kCycles);
    std::printf("growth over %d compile-and-run cycles: %ld bytes of heap, %ld kB resident\n", kCycles,
                heap - heapBefore, resident - residentBefore);
}

/// What a run allocates once, whatever its size, cancels out.
void reportAllocationsPerRow(const Workloads& workloads) {
    constexpr int kFewRows = 4, kManyRows = 256;
    const auto allocationsFor = [&](int size) {
        const ImageCPU src = patternedImage(size);
        ImageCPU dst = blankImage(size);
        int64_t total = 0;
        for (const Workload& workload : workloads) {
            CPUJob job(workload, src, dst);
            // Read after the job is built, so that compiling is not counted. The counter belongs
            // to the calling thread, which is enough because run() is called on this one.
            const int64_t before = allocationsSoFar();
            job.run();
            total += allocationsSoFar() - before;
        }
        return static_cast<double>(total) / workloads.size();
    };
    // The difference between the two sizes is divided by the 252 extra rows. If a run made 10
    // allocations plus 2 a row, the totals would be 18 and 522, and 504 / 252 gives 2.
    std::printf("allocations per row: %g\n",
                (allocationsFor(kManyRows) - allocationsFor(kFewRows)) / (kManyRows - kFewRows));
}

/// A few pixels may differ: near the edge of the Mandelbrot set one rounding changes the number of steps.
void checkAgreement(const ImageCPU& actual, const ImageCPU& expected, const std::string& name) {
    constexpr float kTolerance = 2e-3f;
    // For images of 2048 by 2048 this allows 419 pixels out of 4,194,304.
    constexpr int kMostDiffering = kImageSize * kImageSize / 10'000;
    // A NaN on either side makes the comparison false, so such a pixel counts as differing.
    const auto isClose = [](float a, float b) { return std::abs(a - b) <= kTolerance; };
    int nDiffering = 0;
    for (int y = 0; y < kImageSize; ++y)
        for (int x = 0; x < kImageSize; ++x)
            nDiffering += !std::equal(actual.pixel(x, y), actual.pixel(x + 1, y), expected.pixel(x, y), isClose);
    if (nDiffering > kMostDiffering)
        throw std::runtime_error(name + ": " + std::to_string(nDiffering) + " pixels differ from the C++ loop's");
}

/// The kernels whose front end and IR passes are timed: the workloads, one long function and many small ones.
std::vector<std::pair<std::string, std::string>> passesWorkloads(const Workloads& workloads) {
    // The names become parts of action names, and reportPasses calls this again to look the times
    // up, so both calls must give the same names.
    std::vector<std::pair<std::string, std::string>> kernels;
    for (const Workload& workload : workloads) kernels.emplace_back(workload.name, workload.source);
    kernels.emplace_back("statements" + std::to_string(kPassesStatements),
                         longKernelSource(Flow::straight, kPassesStatements));
    kernels.emplace_back("functions" + std::to_string(kPassesFunctions), manyFunctionsSource(kPassesFunctions));
    return kernels;
}

/// Checks that the roads agree, and times everything. A run into one pixel costs what any run costs beside its pixels.
void measure(const Workloads& workloads, const Workloads& fixedCostWorkloads, Timings& timings, UpperHalves& afterGPU) {
    // Declared first and so destroyed last: the GPU images and jobs below need a current context
    // for as long as they live.
    const HeadlessContext context;
    const ImageCPU src = patternedImage(kImageSize);
    ImageCPU dst = blankImage(kImageSize), expected = blankImage(kImageSize);
    const ImageGPU gpuSrc(src);
    ImageGPU gpuDst(dst), onePixel(1, 1, dst.pixelFormat());
    // Lists, because adding to a list leaves the earlier elements where they are. The registered
    // actions hold references to the jobs, and a growing vector would move them away.
    std::list<CPUJob> cpuJobs;
    std::list<GPUJob> gpuJobs;

    for (const Workload& workload : workloads) {
        const std::string& name = workload.name;
        CPUJob& cpu = cpuJobs.emplace_back(workload, src, dst);
        GPUJob& gpu = gpuJobs.emplace_back(workload, gpuSrc, gpuDst);
        // Both roads are checked against this loop before anything is timed. `expected` is
        // overwritten for each workload, and later the actions use dst and gpuDst as mere scratch
        // space.
        workload.plainLoop(src, expected);
        cpu.run();
        checkAgreement(dst, expected, "jit/" + name);
        // This first run also gets the driver's delayed compiling out of the way, so the timed
        // "gl/" runs do not include it.
        gpu.run();
        checkAgreement(gpuDst.download(), expected, "gl/" + name);

        // Only registers the action. Nothing registered here runs before timings.measure() at the
        // end.
        timings.add("jit/" + name, [&] { cpu.run(); });
        // As a host that draws through the GPU road and runs the JIT on the same thread has it.
        timings.add(
            "jit_after_gl/" + name,
            [&] {
                // Read inside the timed part, at the last moment before the JIT's code starts,
                // since the state may have changed after the GPU run ended.
                afterGPU.note(afterGPU.nAtJITStart);
                cpu.run();
            },
            [&] {
                // Belongs to the untimed step, which runs before each timed one: the GPU run
                // leaves its state behind but adds nothing to the JIT's time.
                gpu.run();
                ++afterGPU.nRuns;
                afterGPU.note(afterGPU.nAfterGPU);
            });
        timings.add("gl/" + name, [&] { gpu.run(); });
        timings.add("cpp/" + name, [&] { workload.plainLoop(src, dst); });
        timings.add("jit_compile/" + name, [&] { compileToMachineCode(workload.source); });
        // Builds a new job each time and runs it once, since the driver compiles in full only when
        // something is drawn. One pixel keeps the drawing itself small.
        timings.add("gl_compile/" + name, [&] { GPUJob(workload, gpuSrc, onePixel).run(); });
        if (name == "mandel") timings.add("threads/mandel", [&] { cpu.runOnThreads(kManyThreads); });
    }
    for (const Workload& workload : fixedCostWorkloads) {
        workload.plainLoop(src, expected);
        // Checks the kernel at full size with a job that is then dropped; the job that is timed
        // draws into a single pixel, which would show little about agreement.
        GPUJob(workload, gpuSrc, gpuDst).run();
        checkAgreement(gpuDst.download(), expected, "gl/" + workload.name);
        GPUJob& gpu = gpuJobs.emplace_back(workload, gpuSrc, onePixel);
        timings.add("gl_1x1/" + workload.name, [&] { gpu.run(); });
    }
    // Copies as many bytes as tint reads and writes: 2048 rows of 2048 pixels of 16 bytes, or 64
    // MiB.
    timings.add("memcpy", [&] { std::memcpy(dst.data(), src.data(), src.rowBytes() * src.height()); });
    for (const auto& [flow, name] : kFlows) {
        for (const int length : {kShortKernel, kLongKernel})
            timings.add(name + std::to_string(length),
                        [source = longKernelSource(flow, length)] { compileToMachineCode(source); });
    }
    for (const int length : {kShortChain, kLongChain}) {
        timings.add("fusion" + std::to_string(length),
                    [kernels = compileChain(length)] { DazedIdarodar::concatenate(kernels); });
    }
    for (const auto& [name, source] : passesWorkloads(workloads)) {
        timings.add("front_end/" + name, [source] { checkKernel(source); });
        // The passes change the module, so each run takes a fresh one.
        const auto pKernel = checkKernel(source);
        // The untimed step puts a new module into this shared holder and the timed step takes it
        // from there. Both actions own the holder, as they outlive this turn of the loop.
        const auto pModule = std::make_shared<DazedIdarodar::ir::ModulePtr>();
        timings.add(
            "passes/" + name, [pModule] { DazedIdarodar::optimizeModuleForJEX(*pModule); },
            [pKernel, pModule] {
                using Converter = DazedIdarodar::ir::FrontEndToIRConverter;
                *pModule = Converter().generateIRFromParseTree(pKernel, Converter::PerPixelFunctions);
            });
    }
    // Must come before this function returns, as the actions refer to its local images and jobs.
    timings.measure();
}

void reportRatios(const Workloads& workloads, const Timings& timings) {
    const auto ratio = [&](const std::string& a, const std::string& b) {
        // The time of a over the time of b says how many times as fast b is: 30 ms against 10 ms
        // gives 3. If the filter left either out, the result is NaN and is printed as such.
        return timings.milliseconds(a) / timings.milliseconds(b);
    };
    for (const auto& [flow, name] : kFlows) {
        const double brief = timings.milliseconds(name + std::to_string(kShortKernel));
        const double lengthy = timings.milliseconds(name + std::to_string(kLongKernel));
        std::printf("compile time, %d to %d %s statements: %.2f to %.2f ms, %.1f times\n", kShortKernel, kLongKernel,
                    name, brief, lengthy, lengthy / brief);
    }
    const double shortChain = timings.milliseconds("fusion" + std::to_string(kShortChain));
    const double longChain = timings.milliseconds("fusion" + std::to_string(kLongChain));
    std::printf("fusion, a chain of %d to %d point-wise kernels: %.2f to %.2f ms, %.1f times\n", kShortChain,
                kLongChain, shortChain, longChain, longChain / shortChain);
    std::printf("mandel on %d threads: %.2f times one\n", kManyThreads, ratio("jit/mandel", "threads/mandel"));

    double product = 1;
    for (const Workload& workload : workloads) {
        const std::string& name = workload.name;
        const double speed = ratio("gl/" + name, "jit/" + name);
        std::printf("%s: %.2f times gl's speed, %.3f of its compile time\n", name.c_str(), speed,
                    ratio("jit_compile/" + name, "gl_compile/" + name));
        product *= speed;
    }
    // The geometric mean treats twice as fast and half as fast as equal and opposite: speeds of 2
    // and 8 over two workloads give 4. One NaN among the speeds makes the mean NaN too.
    std::printf("geometric mean: %.2f times gl's speed\n", std::pow(product, 1.0 / workloads.size()));
    for (const Workload& workload : workloads) {
        const std::string& name = workload.name;
        std::printf("%s after a gl run on the same thread: %.2f of the speed alone\n", name.c_str(),
                    ratio("jit/" + name, "jit_after_gl/" + name));
    }
    std::printf("tint: %.2f of memcpy's speed\n", ratio("memcpy", "jit/tint"));
}

void reportUpperHalves(const UpperHalves& afterGPU) {
    if (!afterGPU.bKnown) {
        std::puts("upper halves after a gl run: the processor cannot tell");
    } else {
        std::printf("upper halves in use after a gl run: %ld of %ld times, %ld as the jit run after it started\n",
                    afterGPU.nAfterGPU, afterGPU.nRuns, afterGPU.nAtJITStart);
    }
}

void reportPasses(const Workloads& workloads, const Timings& timings) {
    std::puts("\nkernel,front_end_ms,passes_ms,passes_per_front_end");
    // Builds the kernels again just for their names; the sources go unused.
    for (const auto& [name, source] : passesWorkloads(workloads)) {
        const double frontEnd = timings.milliseconds("front_end/" + name),
                     passes = timings.milliseconds("passes/" + name);
        std::printf("%s,%.3f,%.3f,%.2f\n", name.c_str(), frontEnd, passes, passes / frontEnd);
    }
}

void reportFixedCosts(const Workloads& fixedCostWorkloads, const Timings& timings) {
    for (const Workload& workload : fixedCostWorkloads) {
        const std::string action = "gl_1x1/" + workload.name;
        // Milliseconds times 1000 are microseconds, so 0.25 ms is printed as 250.0 us.
        std::printf("gl run into 1x1, %s: %.1f us\n", workload.name.c_str(), timings.milliseconds(action) * 1000);
    }
}

void reportTable(const Workloads& workloads, const Timings& timings) {
    const auto megapixelsPerSecond = [&](const std::string& action) {
        // Pixels over 1000 over milliseconds are megapixels per second: 4,194,304 pixels in 10 ms
        // give 419.4.
        return kImageSize * kImageSize / 1000.0 / timings.milliseconds(action);
    };
    // The columns here and the arguments of the printf below must stay in the same order.
    std::puts(
        "\nworkload,jit_mpix_s,gl_mpix_s,cpp_mpix_s,memcpy_mpix_s,jit_compile_ms,gl_compile_ms,"
        "jit_after_gl_mpix_s");
    for (const Workload& workload : workloads) {
        const std::string& name = workload.name;
        std::printf("%s,%.1f,%.1f,%.1f,%.1f,%.3f,%.3f,%.1f\n", name.c_str(), megapixelsPerSecond("jit/" + name),
                    megapixelsPerSecond("gl/" + name), megapixelsPerSecond("cpp/" + name),
                    megapixelsPerSecond("memcpy"), timings.milliseconds("jit_compile/" + name),
                    timings.milliseconds("gl_compile/" + name), megapixelsPerSecond("jit_after_gl/" + name));
    }
}

/// Gives Mesa what the JIT has: one thread, four lanes, and no memory of earlier compiles.
void levelTheField() {
    // The last argument makes these settings replace those already in the environment. Mesa reads
    // them as its driver starts, so they must be set before measure creates the context. A width
    // of 128 bits holds four floats.
    setenv("LIBGL_ALWAYS_SOFTWARE", "true", true);
    setenv("LP_NUM_THREADS", "1", true);
    setenv("LP_NATIVE_VECTOR_WIDTH", "128", true);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", true);
}

}  // namespace
}  // namespace Bench

int main(int argc, char** argv) try {
    using namespace Bench;
    levelTheField();
    // Comes early so that an unknown option ends the program before any kernel is compiled.
    Timings timings(argc, argv);
    const Tarn::AutoSiblings siblings;
    // Lives until main ends, so it outlasts the workloads and the jobs that use the library.
    const Tarn::DazedIdarodar::AutoInitializer library;
    const Workloads workloads = makeWorkloads(), fixedCostWorkloads = makeFixedCostWorkloads();

    // The filter is known only after the Timings constructor has parsed the options. The memory
    // reports go first because measure's large images would hide the peak of a compile.
    if (benchmark::GetBenchmarkFilter().empty()) {
        reportPeakMemory();
        reportGrowth(workloads);
        reportAllocationsPerRow(workloads);
    }
    UpperHalves afterGPU;
    measure(workloads, fixedCostWorkloads, timings, afterGPU);
    reportRatios(workloads, timings);
    reportUpperHalves(afterGPU);
    reportFixedCosts(fixedCostWorkloads, timings);
    reportPasses(workloads, timings);
    reportTable(workloads, timings);
    return EXIT_SUCCESS;
} catch (const std::exception& error) {
    // Failed compiles, disagreeing images and unknown options all end up here as exceptions, and
    // give a failing exit code.
    std::fprintf(stderr, "%s\n", error.what());
    return EXIT_FAILURE;
}
