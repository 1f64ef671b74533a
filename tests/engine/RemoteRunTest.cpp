/*
 * Runs the same kernels in this process and in a separate engine, and requires the same pixels and
 * the same refusals from both. compile() picks the place through a static setting, and a Job ties
 * the compiled functions to an input and an output image and runs them as often as asked. Further
 * tests end an engine before or during a run, or misuse a run, and check what is thrown and that
 * later work still succeeds. An engine writes to the standard output it was started with, so a
 * capture has to begin before compile().
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <thread>

#include "JexShaderCompiler/support/MathRoutines.h"
#include "backend_jex/Compilers.h"
#include "backend_jex/IR2JEXBackEndCompiler.h"
#include "backend_jex/engine/JEXHost.h"
#include "backend_jex/runtime/JEXPerPixelRuntime.h"
#include "data_flow/Parameter.h"
#include "support/Expect.h"
#include "support/GuardedMemory.h"
#include "support/Roads.h"
#include "tarnir/passes/Pipeline.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using testing::HasSubstr;
using Compiler = IR2JEXPerPixelFunctionsBackEndCompiler;
using ExtArgs = Compiler::ExtArgs;
using Functions = SharedPtr<JEXPerPixelCompiledFunctions>;
using Layout = ImageCPU::Layout;

constexpr ExtArgs kEngine{nullptr, ExtArgs::CPUEngine};
constexpr char kNotRunning[] = "false && \"JEX engine not running!\"";
// Reads the input just at the output's own position, so the pointwise version of the kernel can
// serve it, which the engine reports as kernel 1. kGeneral samples elsewhere and needs the general
// version, kernel 0.
constexpr char kPointwise[] = "dst = sampleNearest(src, outCoord()) * float(n);";
constexpr char kGeneral[] = "dst = sampleLinear(src, outCoord() * 0.8) * sin(outCoord().x + float(n));";

KernelPtr kernel(const std::string& body, int nChannels = 4) {
    const std::string size = std::to_string(nChannels);
    return compileKernel(kernelSource("parameter int n; input image" + size + " src; output pixel" + size +
                                      " dst; void evaluatePixel() {" + body + "}"));
}

// The compiler takes its extra arguments from a static member, where null means this process.
// Reset exists before the member is set and clears it even when compilation throws, so a later
// compile does not inherit the engine.
Functions compile(const KernelPtr& pKernel, const ExtArgs* pExtArgs, Layout layout = Layout::packed) {
    struct Reset {
        ~Reset() { Compiler::m_pExtArgs = nullptr; }
    } reset;
    Compiler::m_pExtArgs = pExtArgs;
    return Compiler(pKernel, layout == Layout::packed ? Compiler::NoImageOptimization : Compiler::SIMDImageOptimization)
        .perPixelCompiledFunctions();
}

// Needs a running engine, so tests take the id early and later use it to see whether the process
// is gone. The cast throws for a host of another type.
int engineId(const Functions& pFunctions) {
    return dynamic_cast<JEXHost_CPU&>(*pFunctions->pHost()).pEngine()->id();
}

/// True of a process that has ended but not been reaped, too.
bool exists(int process) {
    // Signal 0 is not delivered; kill only checks that the process is there.
    return kill(process, 0) == 0;
}

// Seven by three pixels whose floats count up from first, so a value in the wrong place shows.
// With four channels and first = 1 they run from 1 to 84. Seven is no multiple of four, the
// engine's step, so a full row leaves a remainder.
ImageCPU ramp(int nChannels, float first, Layout layout = Layout::packed) {
    Pixels values(7 * 3 * nChannels);
    std::iota(values.begin(), values.end(), first);
    return ImageCPU(makeImage(7, nChannels, values), layout);
}

/// One runtime, used for run after run.
class Job {
public:
    // The output starts with other values than the input, -100 to -17 for four channels, so pixels
    // that a run must not touch can be recognised.
    explicit Job(const Functions& pFunctions, int nChannels = 4, Layout layout = Layout::packed)
        : input(ramp(nChannels, 1, layout)), output(ramp(nChannels, -100, layout)), init_(pFunctions, pConstants_) {}

    // The default region is four pixels of row 1, x = 1 to 4. The whole output is returned, pixels
    // outside the region included, and it keeps its contents from run to run. The constants are
    // set for the same images and region before the runtime runs.
    Pixels run(int n, const PositionExtentInImageSpace& region = {{1, 1}, {5, 2}}) {
        const auto pImages = makeShared<CPUInputOutputImageSet>();
        // The set holds plain pointers to this Job's images, so they have to stay in place until
        // the run is over.
        pImages->inputImages["src"] = &input;
        pImages->outputImages["dst"] = &output;
        DataFlow::ParameterSet parameters;
        parameters.insert(DataFlow::Parameter<int>::create(n, "n"));
        init_.setConstantValues(parameters, {}, pImages, region);
        runtime_.run(pImages, region);
        return pixelsOf(output);
    }

    std::string disassembly() const {
        std::ostringstream out;
        runtime_.printDisasm(out);
        return out.str();
    }

    // Public, so that tests can put in views and images of other sizes and formats before a run.
    ImageCPU input;
    ImageCPU output;

private:
    // Declaration order matters here: init_ is built from pConstants_, and runtime_ from init_.
    SharedPtr<JEXRuntimeConstantsBase> pConstants_;
    JEXPerPixelRuntimeInit init_;
    JEXPerPixelRuntime runtime_{init_};
};

TEST(RemoteRun, GivesThePixelsOfALocalRunAndKeepsThoseOutsideTheRegion) {
    for (const char* body : {kGeneral, kPointwise}) {
        for (const Layout layout : {Layout::packed, Layout::simdOptimized}) {
            for (int nChannels = 1; nChannels <= 4; ++nChannels) {
                SCOPED_TRACE(testing::Message() << body << " channels " << nChannels << " layout " << int(layout));
                const KernelPtr pKernel = kernel(body, nChannels);
                testing::internal::CaptureStdout();
                const Functions pRemote = compile(pKernel, &kEngine, layout);
                // A kernel compiled for the engine has no machine code on this side.
                EXPECT_EQ(pRemote->general().code().getCodeSize(), 0u);
                Job local(compile(pKernel, nullptr, layout), nChannels, layout), remote(pRemote, nChannels, layout);

                EXPECT_EQ(remote.run(2), local.run(2));
                // The loop walks the two constants themselves, so comparing pointers is enough to
                // tell them apart.
                EXPECT_THAT(testing::internal::GetCapturedStdout(),
                            HasSubstr(body == kPointwise ? "Running kernel 1" : "Running kernel 0"));
                // This pixel lies outside the default region and keeps the first value of the
                // ramp.
                EXPECT_EQ(*remote.output.pixel(0, 0), -100);
                // Reuses the engine and both runtimes with another n and a larger region.
                EXPECT_EQ(remote.run(3, {{0, 0}, {7, 2}}), local.run(3, {{0, 0}, {7, 2}}));
            }
        }
    }
}

TEST(RemoteRun, WidensRowsOfThreeFloatsForAnOutputOfFour) {
    for (const char* body : {kGeneral, kPointwise}) {
        const KernelPtr pKernel = kernel(body, 3);
        Job local(compile(pKernel, nullptr, Layout::simdOptimized), 3, Layout::simdOptimized),
            remote(compile(pKernel, &kEngine, Layout::simdOptimized), 3, Layout::simdOptimized);
        // The kernel writes three channels into an image of four, so the comparison also covers
        // what becomes of each pixel's fourth float.
        local.output = remote.output = ramp(4, -100, Layout::simdOptimized);
        EXPECT_EQ(remote.run(2), local.run(2)) << body;
        EXPECT_EQ(remote.run(3, {{0, 0}, {7, 3}}), local.run(3, {{0, 0}, {7, 3}})) << body;
    }
}

TEST(RemoteRun, ReadsNothingBehindAViewsLastPixel) {
    // Rows are 9 pixels apart but 7 wide, and the array stops at the last visible pixel: (2 * 9 +
    // 7) * 4 = 100 floats. Reading row 2 to its full stride would run past the end.
    GuardedArray<float> pixels((2 * 9 + 7) * 4, 5.0f);
    Job job(compile(kernel(kPointwise), &kEngine));
    job.input = ImageCPU(7, 3, PIXEL_FORMAT_FLOAT4, pixels.data(), 9);
    // Each float is 5 * n with n = 2.
    EXPECT_THAT(job.run(2, job.output.wholeRegion()), testing::Each(10.0f));
}

TEST(RemoteRun, TheDisassemblyComesBack) {
    const KernelPtr pKernel = kernel(kPointwise);
    const std::string local = Job(compile(pKernel, nullptr)).disassembly();
    const std::string remote = Job(compile(pKernel, &kEngine)).disassembly();
    EXPECT_THAT(remote, testing::ContainsRegex("^Non-Pointwise Test\n\n.*mulps.*\nPointwise Test\n\n.*mulps"));
    // The engine puts a line end on either side of each listing.
    EXPECT_EQ(std::ranges::count(remote, '\n'), std::ranges::count(local, '\n') + 4);
}

TEST(RemoteRun, TwoEnginesLiveAtOnceAndLeaveNothingBehind) {
    // The iteration itself holds a descriptor open, which is counted before and after alike and
    // cancels out.
    const auto nOpenFiles = [] { return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}); };
    const auto nOpenBefore = nOpenFiles();
    // Split at spaces, with no empty argument for the double one, and passed on without a shell:
    // $(two); has to arrive as written.
    const ExtArgs withArguments{" one  $(two);", ExtArgs::CPUEngine};
    Functions pFirst = compile(kernel(kGeneral), &kEngine), pSecond = compile(kernel(kPointwise), &withArguments);
    const int first = engineId(pFirst), second = engineId(pSecond);

    std::string commandLine;
    // The arguments in cmdline end in NULs and not in line ends, so one getline takes them all.
    // The bars then make the ends visible.
    std::getline(std::ifstream("/proc/" + std::to_string(second) + "/cmdline"), commandLine);
    std::ranges::replace(commandLine, '\0', '|');
    EXPECT_THAT(commandLine, testing::EndsWith("/JEXTesterBE.exe|one|$(two);|"));

    EXPECT_EQ(Job(pFirst).run(2), Job(compile(kernel(kGeneral), nullptr)).run(2));
    // The temporary Job is gone by now, so this drops the test's last reference. The engine must
    // have ended and been reaped by the time reset() returns.
    pFirst.reset();
    EXPECT_FALSE(exists(first));
    EXPECT_EQ(Job(pSecond).run(2), Job(compile(kernel(kPointwise), nullptr)).run(2));
    pSecond.reset();
    EXPECT_FALSE(exists(second));
    EXPECT_EQ(nOpenFiles(), nOpenBefore);
}

/// Engines started while it is in force write their standard output here, for the test to read.
class EngineOutput {
public:
    // saved_ already holds a duplicate of the old standard output, as members are initialised
    // before this body. Both pipe ends are close-on-exec, but the copy that dup2 puts on standard
    // output is not, so that is how an engine gets the writing end.
    EngineOutput() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
        reader_ = ends[0];
        // Text still in the buffer belongs to the old output and has to go there first.
        std::fflush(stdout);
        dup2(ends[1], STDOUT_FILENO);
        // Leaves standard output as this process's one writing end, so that restore() gives it up
        // entirely.
        close(ends[1]);
    }
    ~EngineOutput() {
        restore();
        close(reader_);
    }
    EngineOutput(const EngineOutput&) = delete;
    EngineOutput& operator=(const EngineOutput&) = delete;

    /// Engines started from now on write to the test's own output.
    void restore() {
        // The destructor calls this again after a test has done so, and the second call must do
        // nothing.
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }

    /// Reads until the text has come, or every engine that writes here has ended, and answers which.
    bool waitFor(std::string_view text) {
        // The text is gathered over all reads, because a match may be split between two. A read of
        // 0 means that no writer is left. restore() has to come first, or this process would
        // itself hold the pipe open and the wait could go on for ever.
        std::string seen;
        char buffer[256];
        while (seen.find(text) == std::string::npos) {
            const ssize_t nRead = TEMP_FAILURE_RETRY(read(reader_, buffer, sizeof buffer));
            if (nRead <= 0) return false;
            seen.append(buffer, static_cast<std::size_t>(nRead));
        }
        return true;
    }

private:
    int reader_ = -1;
    int saved_ = dup(STDOUT_FILENO);
};

/// The kind of exception that an action throws, and its whole text.
std::string thrownBy(const std::function<void()>& action) {
    // Exceptions of other kinds pass through to the caller.
    try {
        action();
    } catch (const BeyondLimitException& exception) {
        return std::string("BeyondLimitException: ") + exception.what();
    } catch (const InternalException& exception) {
        return std::string("InternalException: ") + exception.what();
    } catch (const CPURuntimeException& exception) {
        return std::string("CPURuntimeException: ") + exception.what();
    }
    return "(no exception)";
}

TEST(RemoteRun, AnEngineThatEndsIsSaidToHaveEndedByThatRunAndTheNext) {
    enum class Kill { never, beforeTheRun, whileItComputes };
    const std::string kKilled = "InternalException: The test engine ended: killed by signal 9";
    // Both failing runs use n = 0, which keeps the while loop going for ever in the second case
    // and makes 7 / n divide by zero in the third. A kill is reported in the same words twice; the
    // division gives its own exception once, and after that the reason why the engine is gone.
    const struct {
        const char* body;
        Kill kill;
        std::string first, later;
    } kCases[] = {
        {kGeneral, Kill::beforeTheRun, kKilled, kKilled},
        {"dst = sampleNearest(src, outCoord()); while (n == 0) dst += 1.0;", Kill::whileItComputes, kKilled, kKilled},
        {"dst = sampleNearest(src, outCoord()) * float(7 / n);", Kill::never,
         "CPURuntimeException: integer division by zero in a kernel",
         "InternalException: The test engine ended after a kernel's integer division by zero"},
    };
    for (const auto& [body, when, first, later] : kCases) {
        SCOPED_TRACE(body);
        EngineOutput engineOutput;
        const Functions pFunctions = compile(kernel(body), &kEngine);
        // The engine has inherited the pipe by now. Restoring here leaves it as the sole writer,
        // so waitFor() returns even if it ends without the text.
        engineOutput.restore();
        const int engine = engineId(pFunctions);
        Job job(pFunctions);
        if (when == Kill::beforeTheRun) kill(engine, SIGKILL);
        // Killing during the computation takes a second thread, as run() does not return while the
        // loop goes on. The thread is joined at the end of the scope, before the objects it refers
        // to are destroyed.
        const std::jthread killer([&] {
            // The engine runs the kernel until it is killed.
            if (when == Kill::whileItComputes && engineOutput.waitFor("Running kernel")) kill(engine, SIGKILL);
        });

        EXPECT_EQ(thrownBy([&] { job.run(0); }), first);
        EXPECT_EQ(thrownBy([&] { job.run(0); }), later);
        // A run that fails must leave no partial result in the output.
        EXPECT_EQ(pixelsOf(job.output), pixelsOf(ramp(4, -100)));
        EXPECT_FALSE(exists(engine));
        // A fresh engine serves the same kernel with n = 1, which skips the loop and divides 7 by
        // 1.
        EXPECT_EQ(Job(compile(kernel(body), &kEngine)).run(1), Job(compile(kernel(body), nullptr)).run(1));
    }
}

// The engine's JIT refuses what the process's would, in the same words, and the kernel's line is added to both.
TEST(RemoteRun, AKernelBeyondTheJITIsRefusedAsInTheProcess) {
    std::string body = "dst = float4(0.0);";
    for (int i = 0; i < 65; ++i) body += "\nif (outCoord().x > " + std::to_string(i) + ".0) { dst.x += 1.0;";
    for (int i = 0; i < 65; ++i) body += "} else { dst.y += 1.0; }";
    const KernelPtr pKernel = kernel(body);
    const std::string local = thrownBy([&] { compile(pKernel, nullptr); });
    EXPECT_THAT(local, testing::StartsWith("BeyondLimitException: Branches and loops that differ between pixels are "
                                           "nested more than 128 deep for the JIT"));
    EXPECT_THAT(local, testing::EndsWith("the first beyond the limit at line 66"));
    EXPECT_EQ(thrownBy([&] { compile(pKernel, &kEngine); }), local);
}

TEST(RemoteRun, BadUseThrowsAndLeavesTheEngineFitForTheNextRun) {
    const KernelPtr pKernel = kernel(kGeneral);
    const Functions pFunctions = compile(pKernel, &kEngine);
    // One pass with an unfit input and one with an unfit output, chosen through a pointer to the
    // member.
    for (ImageCPU Job::*image : {&Job::input, &Job::output}) {
        Job job(pFunctions);
        // 1920 * 1080 pixels of 16 bytes are 33,177,600 bytes, more than the 24,883,200 of
        // kMappingSize.
        job.*image = ImageCPU(1920, 1080, PIXEL_FORMAT_FLOAT4);
        EXPECT_THAT(internalErrorOf([&] { job.run(1); }), HasSubstr("too large"));
        // The engine has no sampler or row writer for half floats: the host refuses them before it sends anything.
        job.*image = ImageCPU(7, 3, PIXEL_FORMAT_HALF4);
        EXPECT_EQ(internalErrorOf([&] { job.run(1); }), std::string("The ") +
                                                            (image == &Job::input ? "input 'src'" : "output 'dst'") +
                                                            " is of 16-bit floats, which only the GPU reads");
        // A new Job on the same functions uses the same engine, which must still be in step after
        // both refusals.
        EXPECT_EQ(Job(pFunctions).run(1), Job(compile(pKernel, nullptr)).run(1));
    }
    // The engine works on copies, but the host refuses what a local run must.
    Job inPlace(pFunctions);
    // A view of the output's own pixels, so that the run would read what it writes.
    inPlace.input = ImageCPU(7, 3, PIXEL_FORMAT_FLOAT4, inPlace.output.data(), 7);
    EXPECT_THAT(internalErrorOf([&] { inPlace.run(1); }), HasSubstr("The output 'dst' is also the input 'src'"));
    EXPECT_EQ(internalErrorOf([&] {
                  Job(pFunctions).run(1, {{0, 0}, {8, 1}});
              }),
              "The region leaves the image: the region from (0, 0) to (8, 1) does not lie within the image of 7 x 3 "
              "pixels");
    EXPECT_EQ(Job(pFunctions).run(1), Job(compile(pKernel, nullptr)).run(1));
}

TEST(RemoteRun, TheWideDeviceStepsBySixteenAndCannotBeStarted) {
    const KernelPtr pKernel = kernel(kGeneral);
    const IR2JEXBackEndCompiler driver(&WGFShaderCompiler::mathRoutineTable(),
                                       buildOptimizedModule(pKernel, ir::FrontEndToIRConverter::PerPixelFunctions));
    // Counts the instructions whose third operand is the given immediate. Bits are compared, so 16
    // and 16.0f are counted apart, and one integer step and one float step are expected for each
    // target.
    const auto countOf = [&](CodeTarget target, auto immediate) {
        return std::ranges::count_if(*driver.compileEvaluatePixel(false, target)->spAsm, [&](const auto& instruction) {
            const auto& last = instruction.operands[2];
            return last.isImmediate() && last.valueFor(0) == std::bit_cast<uint32_t>(immediate);
        });
    };
    EXPECT_THAT((std::array{countOf(CodeTarget::wideDevice, 16), countOf(CodeTarget::wideDevice, 16.0f),
                            countOf(CodeTarget::engine, 4), countOf(CodeTarget::engine, 4.0f)}),
                testing::Each(1));

    const ExtArgs device{nullptr, ExtArgs::WideDevice};
    // Code for the wide device can be generated, as above, but functions that would run on it
    // cannot be had.
    EXPECT_EQ(internalErrorOf([&] { compile(pKernel, &device); }), kNotRunning);
}

}  // namespace
}  // namespace Tarn::Test
