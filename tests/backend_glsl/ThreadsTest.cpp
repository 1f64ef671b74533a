#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <gmock/gmock.h>
#include <malloc.h>

#include <algorithm>
#include <barrier>
#include <list>
#include <optional>
#include <thread>

#include "backend_glsl/GLSLPerPixelFunctionsBackEndCompiler.h"
#include "backend_glsl/GLSLPerPixelRuntime.h"
#include "data_flow/Parameter.h"
#include "platform/headless/HeadlessContext.h"
#include "platform/ogl/DriverTurn.h"
#include "support/Roads.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using DataFlow::Parameter;

constexpr int kWidth = 64;
constexpr int kHeight = 32;

/// Eighths of small numbers, which every sum and product below keeps exact on either road.
ImageCPU patterned(int seed) {
    Pixels values;
    for (int i = 0; i < kWidth * kHeight * 4; ++i) values.push_back(static_cast<float>((i * 7 + seed) % 64) / 8);
    return makeImage(kWidth, 4, values);
}

/// Has the C library overwrite the memory that is freed while it lives, so that a read of memory after it was freed
/// goes astray where it happens, and not only now and then.
class FreedMemoryOverwritten {
public:
    FreedMemoryOverwritten() { mallopt(M_PERTURB, 0x55); }
    ~FreedMemoryOverwritten() { mallopt(M_PERTURB, 0); }

    FreedMemoryOverwritten(const FreedMemoryOverwritten&) = delete;
    FreedMemoryOverwritten& operator=(const FreedMemoryOverwritten&) = delete;
};

/// A kernel, what it is given, and what the CPU makes of it.
struct Job {
    std::string statements;
    std::string declarations;
    Scene scene;
    Pixels expected{};
};

std::vector<Job> jobs() {
    Scene weighted{.width = kWidth, .height = kHeight};
    weighted.inputs.emplace("src", patterned(1));
    weighted.parameters.insert(Parameter<TarnVector<float>>::create({0.5f, 2, 0.25f, -1}, "w"));

    Scene blurred{.width = kWidth, .height = kHeight};
    blurred.inputs.emplace("src", patterned(2));
    blurred.dependents.insert(Parameter<TarnVector<float>>::create({0.125f, 0.25f, 0.25f, 0.25f, 0.125f}, "taps"));

    Scene summed{.width = kWidth, .height = kHeight};
    summed.inputs.emplace("a", patterned(3));
    summed.inputs.emplace("b", patterned(4));
    summed.parameters.insert(Parameter<int>::create(3, "n"));
    summed.parameters.insert(Parameter<TarnVector<float>>::create({0.5f, 0.25f, 2}, "w"));

    return {
        {"float4 p = sampleNearest(src, outCoord()); dst = float4(p.r * w[0] + w[1], p.g * w[2], p.b + w[3], p.a);",
         "input image4 src; parameter float w[4];", weighted},
        {"dst = float4(0.0); for (int i = 0; i < 5; i++) "
         "dst += taps[i] * sampleNearest(src, outCoord() + float2(float(i - 2), 0.0));",
         "input image4 src; dependent float taps[5]; void evaluateDependents() { for (int i = 0; i < 5; i++) taps[i] = "
         "0.25; }",
         blurred},
        {"dst = sampleNearest(a, outCoord()); for (int i = 0; i < n; i++) "
         "dst += w[i] * sampleNearest(b, outCoord() + float2(0.0, float(i)));",
         "input image4 a; input image4 b; parameter int n; parameter float w[3];", summed},
    };
}

/// Copies texels into a 1D texture of the current context and back, as a host's own OpenGL work would, and tells
/// whether they came back as they went.
class OwnCopy {
public:
    OwnCopy() {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_1D, texture_);
        glTexImage1D(GL_TEXTURE_1D, 0, GL_R32F, kLength, 0, GL_RED, GL_FLOAT, nullptr);
    }
    ~OwnCopy() { glDeleteTextures(1, &texture_); }

    bool isRight(int seed) const {
        const float written[kLength] = {static_cast<float>(seed), 1, 2, 3};
        float read[kLength] = {};
        glBindTexture(GL_TEXTURE_1D, texture_);
        glTexSubImage1D(GL_TEXTURE_1D, 0, 0, kLength, GL_RED, GL_FLOAT, written);
        glGetTexImage(GL_TEXTURE_1D, 0, GL_RED, GL_FLOAT, read);
        return std::ranges::equal(read, written);
    }

private:
    static constexpr int kLength = 4;
    GLuint texture_ = 0;
};

// Two threads, each in a context of its own, take turns at three runtimes that they share, whose runs meet in every
// way: with arrays to fill, loops whose samples are counted, and two inputs. The driver that a run meets on another
// thread reads what this thread's context frees. A third thread does the same as a host with OpenGL work of its own,
// which holds a turn at the driver over that work and the run that follows it.
TEST(GLSLRuntime, ThreadsInContextsOfTheirOwnShareRuntimes) {
    constexpr int kThreads = 3;
    constexpr int kHostsThread = 2;
    constexpr int kRuns = 3000;
    const FreedMemoryOverwritten overwritten;
    std::vector<Job> all = jobs();
    std::list<GLSLPerPixelRuntime> runtimes;
    for (Job& job : all) {
        const KernelPtr pKernel = compileKernel(pixelKernelSource(job.statements, job.declarations));
        job.expected = runKernel(Road::cpu, pKernel, job.scene);
        runtimes.emplace_back(GLSLPerPixelFunctionsBackEndCompiler(pKernel).perPixelCompiledFunctions());
    }

    std::barrier start(kThreads);
    const auto draw = [&](int thread, std::vector<std::string>& wrong) {
        const HeadlessContext context;
        std::list<ImageGPU> images;
        std::vector<SharedPtr<GPUInputOutputImageSet>> imageSets;
        ImageGPU output(kWidth, kHeight, PIXEL_FORMAT_FLOAT4);
        OGL::Framebuffer framebuffer;
        for (const Job& job : all) {
            const auto& pImages = imageSets.emplace_back(makeShared<GPUInputOutputImageSet>());
            for (const auto& [name, image] : job.scene.inputs)
                pImages->inputImages[name.c_str()] = &images.emplace_back(image);
            pImages->outputImages = {{"dst", &output}};
            pImages->pFramebuffer = &framebuffer;
        }
        const std::optional<OwnCopy> hostsCopy =
            thread == kHostsThread ? std::optional<OwnCopy>(std::in_place) : std::nullopt;
        start.arrive_and_wait();
        for (int run = 0; run < kRuns && wrong.size() < 3; ++run) {
            const int turn = (run + thread) % std::ssize(all);
            const Job& job = all[turn];
            try {
                std::optional<OGL::DriverTurn> hostsTurn;
                if (hostsCopy) {
                    hostsTurn.emplace();
                    if (!hostsCopy->isRight(run)) wrong.push_back("the host's copy before run " + std::to_string(run));
                }
                std::next(runtimes.begin(), turn)->run(job.scene.parameters, job.scene.dependents, imageSets[turn]);
                if (pixelsOf(output.download()) != job.expected) wrong.push_back("run " + std::to_string(run));
            } catch (const std::exception& exception) {
                wrong.push_back("run " + std::to_string(run) + ": " + exception.what());
            }
        }
        if (const GLenum error = glGetError()) wrong.push_back("the error " + std::to_string(error) + " is left");
    };
    std::vector<std::string> wrong[kThreads];
    {
        std::jthread threads[kThreads];
        for (int i = 0; i < kThreads; ++i) threads[i] = std::jthread(draw, i, std::ref(wrong[i]));
    }
    for (int i = 0; i < kThreads; ++i) EXPECT_THAT(wrong[i], testing::IsEmpty()) << "thread " << i;
}

}  // namespace
}  // namespace Tarn::Test
