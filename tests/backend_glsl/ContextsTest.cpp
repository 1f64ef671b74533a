#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gmock/gmock.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <list>
#include <optional>
#include <thread>

#include "backend_glsl/GLSLPerPixelFunctionsBackEndCompiler.h"
#include "backend_glsl/GLSLPerPixelRuntime.h"
#include "data_flow/Parameter.h"
#include "platform/headless/HeadlessContext.h"
#include "platform/image/TexturePool.h"
#include "support/Roads.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using DataFlow::Parameter;
using DataFlow::ParameterSet;

/// Contexts of a host's own, current on the calling thread one at a time, each sharing its objects with the one named,
/// if any. Before each goes, the library lets go of what it keeps for it, as a host does.
class Contexts {
public:
    static constexpr int kNoSharing = -1;

    explicit Contexts(std::initializer_list<int> sharing)
        : pDisplay_(eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)) {
        eglInitialize(pDisplay_, nullptr, nullptr);
        eglBindAPI(EGL_OPENGL_API);
        for (const int shared : sharing) {
            contexts_.push_back(eglCreateContext(pDisplay_, EGL_NO_CONFIG_KHR,
                                                 shared == kNoSharing ? EGL_NO_CONTEXT : contexts_[shared], nullptr));
        }
    }
    ~Contexts() {
        for (std::size_t i = 0; i < contexts_.size(); ++i) {
            makeCurrent(int(i));
            ShaderManagerOGL::Instance().releasePrograms();
            TexturePool::Instance().clear();
        }
        eglMakeCurrent(pDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        for (EGLContext context : contexts_) eglDestroyContext(pDisplay_, context);
    }

    void makeCurrent(int i) const { eglMakeCurrent(pDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, contexts_[i]); }

private:
    EGLDisplay pDisplay_;
    std::vector<EGLContext> contexts_;
};

GLint state(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

/// `dst = float4(w[0], w[1], w[2], 1.0)` into an image of the current context.
struct ArrayJob {
    ArrayJob() {
        pImages->outputImages = {{"dst", &output}};
        pImages->pFramebuffer = &framebuffer;
    }

    Pixels run(GLSLPerPixelRuntime& runtime) {
        runtime.run(parameters, {}, pImages);
        return pixelsOf(output.download());
    }

    static SharedPtr<const GLSLPerPixelCompiledFunctions> compiled() {
        return GLSLPerPixelFunctionsBackEndCompiler(
                   compileKernel(pixelKernelSource("dst = float4(w[0], w[1], w[2], 1.0);", "parameter float w[3];")))
            .perPixelCompiledFunctions();
    }

    ImageGPU output{1, 1, PIXEL_FORMAT_FLOAT4};
    OGL::Framebuffer framebuffer;
    SharedPtr<GPUInputOutputImageSet> pImages = makeShared<GPUInputOutputImageSet>();
    ParameterSet parameters{Parameter<TarnVector<float>>::create({1, 2, 3}, "w")};
};

/// Programs and 1D textures of the host's, under the first names of a new context, which are those that the library
/// took in the context that it ran in first. The host uses one program and has its textures bound.
class HostsObjects {
public:
    static constexpr int kCount = 8;
    static constexpr float kTexel = 9;

    HostsObjects() {
        const char* pText = "void main(void) { gl_FragColor = vec4(0.5); }";
        for (GLuint& program : programs_) {
            const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
            glShaderSource(shader, 1, &pText, nullptr);
            glCompileShader(shader);
            program = glCreateProgram();
            glAttachShader(program, shader);
            glLinkProgram(program);
            glDeleteShader(shader);
        }
        glGenTextures(kCount, textures_);
        const float texels[3] = {kTexel, kTexel, kTexel};
        for (int unit = 0; unit < kCount; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_1D, textures_[unit]);
            glTexImage1D(GL_TEXTURE_1D, 0, GL_R32F, 3, 0, GL_RED, GL_FLOAT, texels);
        }
        glActiveTexture(GL_TEXTURE0);
        glUseProgram(programs_[0]);
    }

    void expectUntouched(const char* when) const {
        EXPECT_EQ(GLuint(state(GL_CURRENT_PROGRAM)), programs_[0]) << when;
        for (const GLuint program : programs_) EXPECT_TRUE(glIsProgram(program)) << when << ", program " << program;
        for (int unit = 0; unit < kCount; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            EXPECT_EQ(GLuint(state(GL_TEXTURE_BINDING_1D)), textures_[unit]) << when << ", unit " << unit;
            float texels[3] = {};
            glGetTexImage(GL_TEXTURE_1D, 0, GL_RED, GL_FLOAT, texels);
            EXPECT_THAT(texels, testing::Each(kTexel)) << when << ", texture " << textures_[unit];
        }
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR}) << when;
    }

private:
    GLuint programs_[kCount] = {};
    GLuint textures_[kCount] = {};
};

/// The names below this that are programs in the current context.
int countPrograms() {
    int count = 0;
    for (GLuint name = 1; name < 256; ++name) count += glIsProgram(name);
    return count;
}

const Pixels kArray = {1, 2, 3, 1};

// The second context shares nothing with the first and has objects of the host's under the names that the library
// took in the first; the third shares the first's objects.
TEST(GLSLRuntime, EachContextDrawsWithObjectsOfItsOwn) {
    std::thread([] {
        const Contexts contexts{Contexts::kNoSharing, Contexts::kNoSharing, 0};
        std::optional<GLSLPerPixelRuntime> runtime(ArrayJob::compiled());
        contexts.makeCurrent(0);
        std::optional<ArrayJob> first(std::in_place);
        EXPECT_EQ(first->run(*runtime), kArray);
        EXPECT_EQ(countPrograms(), 1);

        contexts.makeCurrent(1);
        const HostsObjects host;
        ArrayJob second;
        EXPECT_EQ(second.run(*runtime), kArray);
        host.expectUntouched("after a run");
        EXPECT_EQ(second.run(*runtime), kArray);

        // The third context links a program of its own, which the first can see too.
        contexts.makeCurrent(2);
        EXPECT_EQ(ArrayJob().run(*runtime), kArray);
        EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});

        // The runtime and the first context's images go while the second is current, and delete nothing there.
        contexts.makeCurrent(1);
        runtime.reset();
        first.reset();
        TexturePool::Instance().clear();
        host.expectUntouched("after the runtime went");

        // The first context's program stays for it, until the library is next used there.
        contexts.makeCurrent(0);
        EXPECT_EQ(countPrograms(), 2);
        GLSLPerPixelRuntime next(ArrayJob::compiled());
        EXPECT_EQ(ArrayJob().run(next), kArray);
        EXPECT_EQ(countPrograms(), 2);
        EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    }).join();
}

// Each thread keeps its own context, with an input and an array to draw.
TEST(GLSLRuntime, ContextsOnTwoThreadsDrawAtOnce) {
    constexpr int kThreads = 2;
    constexpr int kRuns = 150;
    const auto pCompiled = GLSLPerPixelFunctionsBackEndCompiler(
                               compileKernel(pixelKernelSource("float v = sampleNearest(src, outCoord()); "
                                                               "dst = float4(v + w[0], v + w[1], v + w[2], v);",
                                                               "input image1 src; parameter float w[3];")))
                               .perPixelCompiledFunctions();
    std::latch ready(kThreads);
    const auto draw = [&](int thread, int& nWrong, GLenum& error) {
        const HeadlessContext context;
        // The contexts give their objects names of their own, as a host's would.
        std::list<ImageGPU> others;
        for (int i = 0; i < 3 * thread; ++i) others.emplace_back(1, 1, PIXEL_FORMAT_FLOAT4);
        const float input = 10.0f * float(thread + 1);
        GLSLPerPixelRuntime runtime(pCompiled);
        ImageGPU source(makeImage(1, 1, {input}));
        ArrayJob job;
        job.pImages->inputImages = {{"src", &source}};
        const Pixels expected = {input + 1, input + 2, input + 3, input};
        ready.arrive_and_wait();
        EXPECT_NO_THROW(for (int i = 0; i < kRuns; ++i) nWrong += job.run(runtime) != expected);
        error = glGetError();
    };
    int nWrong[kThreads] = {};
    GLenum errors[kThreads] = {};
    {
        std::jthread threads[kThreads];
        for (int i = 0; i < kThreads; ++i) threads[i] = std::jthread(draw, i, std::ref(nWrong[i]), std::ref(errors[i]));
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(nWrong[i], 0) << "thread " << i;
        EXPECT_EQ(errors[i], GLenum{GL_NO_ERROR}) << "thread " << i;
    }
}

// Each round starts a fresh runtime, whose first run the two threads make at once, each in its own context.
TEST(GLSLRuntime, OneRuntimeServesTwoThreadsAtOnce) {
    constexpr int kRounds = 20;
    const auto pCompiled = ArrayJob::compiled();
    std::optional<GLSLPerPixelRuntime> runtime;
    std::barrier roundStarts(2, [&]() noexcept { runtime.emplace(pCompiled); });
    const auto draw = [&](int& nWrong, GLenum& error) {
        const HeadlessContext context;
        ArrayJob job;
        for (int round = 0; round < kRounds; ++round) {
            roundStarts.arrive_and_wait();
            EXPECT_NO_THROW(for (int i = 0; i < 3; ++i) nWrong += job.run(*runtime) != kArray) << "round " << round;
            roundStarts.arrive_and_wait();
        }
        error = glGetError();
    };
    int nWrong[2] = {};
    GLenum errors[2] = {};
    {
        const std::jthread first(draw, std::ref(nWrong[0]), std::ref(errors[0]));
        const std::jthread second(draw, std::ref(nWrong[1]), std::ref(errors[1]));
    }
    runtime.reset();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(nWrong[i], 0) << "thread " << i;
        EXPECT_EQ(errors[i], GLenum{GL_NO_ERROR}) << "thread " << i;
    }
}

// A host may destroy a context without the calls that let go of what the library keeps for it. A context made later
// under the same key finds nothing of the library's: the library links and fills its textures anew there, and leaves
// alone the host's objects that have the names that it had taken. What is wrong, or "no key" where EGL gave no new
// context the key of one that went: it gives a context the memory of one that went only now and then.
std::string whatIsWrongAfresh() {
    const EGLDisplay pDisplay = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    eglInitialize(pDisplay, nullptr, nullptr);
    eglBindAPI(EGL_OPENGL_API);
    const auto create = [&] { return eglCreateContext(pDisplay, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr); };
    GLSLPerPixelRuntime runtime(ArrayJob::compiled());
    EGLContext gone = EGL_NO_CONTEXT;
    EGLContext context = EGL_NO_CONTEXT;
    for (int attempt = 0; attempt < 32 && (context == EGL_NO_CONTEXT || context != gone); ++attempt) {
        if (context != EGL_NO_CONTEXT) eglDestroyContext(pDisplay, context);
        gone = create();
        eglMakeCurrent(pDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, gone);
        if (ArrayJob().run(runtime) != kArray) return "a run is wrong in the context that goes";
        eglMakeCurrent(pDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(pDisplay, gone);
        context = create();
        for (int i = 0; i < 16 && context != gone; ++i) {
            eglDestroyContext(pDisplay, context);
            context = create();
        }
    }
    if (context != gone) return "no key";
    eglMakeCurrent(pDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    std::string wrong;
    {
        const HostsObjects host;
        for (int run = 0; run < 2; ++run) {
            if (ArrayJob().run(runtime) != kArray) wrong += "run " + std::to_string(run) + " is wrong. ";
            host.expectUntouched("after a run");
        }
        if (const GLenum error = glGetError()) wrong += "the error " + std::to_string(error) + " is left. ";
    }
    ShaderManagerOGL::Instance().releasePrograms();
    TexturePool::Instance().clear();
    eglMakeCurrent(pDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(pDisplay, context);
    return wrong;
}

TEST(GLSLRuntime, AContextMadeWhereOneWentWithoutAWordStartsAfresh) {
    std::string wrong;
    std::thread([&] { wrong = whatIsWrongAfresh(); }).join();
    if (wrong == "no key") GTEST_SKIP() << "EGL gave no new context the key of one that went, in 32 tries";
    EXPECT_EQ(wrong, "");
}

// The host makes a context of its own current before a headless context goes, which lets go of what the library keeps
// for itself, not the host's.
TEST(GLSLRuntime, AHeadlessContextThatGoesLeavesTheHostsCurrent) {
    std::thread([] {
        const Contexts contexts{Contexts::kNoSharing};
        GLSLPerPixelRuntime runtime(ArrayJob::compiled());
        std::optional<HeadlessContext> headless(std::in_place);
        EXPECT_EQ(ArrayJob().run(runtime), kArray);
        contexts.makeCurrent(0);
        const EGLContext hosts = eglGetCurrentContext();
        ArrayJob job;
        EXPECT_EQ(job.run(runtime), kArray);
        headless.reset();
        EXPECT_EQ(eglGetCurrentContext(), hosts);
        EXPECT_EQ(countPrograms(), 1);
        EXPECT_EQ(job.run(runtime), kArray);
        EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    }).join();
}

// Contexts that share their objects share images, but a framebuffer serves only in the context that made it, though
// the driver lets the other see it.
TEST(GLSLRuntime, AFramebufferServesOnlyInTheContextThatMadeIt) {
    std::thread([] {
        const Contexts contexts{Contexts::kNoSharing, 0};
        GLSLPerPixelRuntime runtime(ArrayJob::compiled());
        contexts.makeCurrent(0);
        ArrayJob first;
        EXPECT_EQ(first.run(runtime), kArray);

        contexts.makeCurrent(1);
        ArrayJob second;
        second.pImages->pFramebuffer = &first.framebuffer;
        EXPECT_THAT([&] { second.run(runtime); },
                    testing::ThrowsMessage<OGL::Exception>(testing::StrEq(
                        "the framebuffer belongs to an OpenGL context that is not current, or that is gone")));
        EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
        second.pImages->pFramebuffer = &second.framebuffer;
        EXPECT_EQ(second.run(runtime), kArray);
        first.pImages->pFramebuffer = &second.framebuffer;
        EXPECT_EQ(first.run(runtime), kArray);

        contexts.makeCurrent(0);
        first.pImages->pFramebuffer = &first.framebuffer;
        EXPECT_EQ(first.run(runtime), kArray);
    }).join();
}

struct Profile {
    const char* name;
    EGLenum api;
    std::vector<EGLint> attributes;
    /// The version that the driver is told to give in place of its own, where no attribute asks for it.
    const char* mesaVersion = nullptr;
};

const Profile kCoreProfile = {"the core profile",
                              EGL_OPENGL_API,
                              {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE}};
const Profile kOpenGLES = {"OpenGL ES", EGL_OPENGL_ES_API, {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE}};
const Profile kOpenGLES1 = {"OpenGL ES 1.1", EGL_OPENGL_ES_API, {EGL_CONTEXT_MAJOR_VERSION, 1, EGL_NONE}};

/// A context of the profile, current on the calling thread while it lives, as a host makes it.
class ProfileContext {
public:
    explicit ProfileContext(const Profile& profile)
        : pDisplay_(eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)) {
        eglInitialize(pDisplay_, nullptr, nullptr);
        eglBindAPI(profile.api);
        context_ = eglCreateContext(pDisplay_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, profile.attributes.data());
        eglMakeCurrent(pDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    }
    ~ProfileContext() {
        ShaderManagerOGL::Instance().releasePrograms();
        TexturePool::Instance().clear();
        eglMakeCurrent(pDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(pDisplay_, context_);
    }

    ProfileContext(const ProfileContext&) = delete;
    ProfileContext& operator=(const ProfileContext&) = delete;

private:
    EGLDisplay pDisplay_;
    EGLContext context_;
};

// A no is the context's that it was asked in: the host may ask while another of its contexts is current.
TEST(GLSLRuntime, WillRunInHardwareAnswersForTheCurrentContext) {
    for (const Profile* pProfile : {&kCoreProfile, &kOpenGLES}) {
        std::thread([&] {
            GLSLPerPixelRuntime runtime(ArrayJob::compiled());
            {
                const ProfileContext other(*pProfile);
                EXPECT_FALSE(runtime.willRunInHardware());
            }
            const HeadlessContext compatibility;
            EXPECT_TRUE(runtime.willRunInHardware());
            EXPECT_EQ(ArrayJob().run(runtime), kArray);
        }).join();
    }
}

/// Why the machine gives no context of the profile, or nothing when it gives one.
std::string whyNoContext(const Profile& profile) {
    std::string why;
    std::thread([&] {
        const EGLDisplay pDisplay = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (!eglInitialize(pDisplay, nullptr, nullptr)) {
            why = "EGL has no surfaceless display";
        } else if (!eglBindAPI(profile.api)) {
            why = "EGL has no such API";
        } else if (const EGLContext context =
                       eglCreateContext(pDisplay, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, profile.attributes.data());
                   context == EGL_NO_CONTEXT) {
            why = "eglCreateContext fails with EGL error " + std::to_string(eglGetError());
        } else {
            eglDestroyContext(pDisplay, context);
        }
    }).join();
    return why;
}

/// What the library does in the profile's context that it should not, or nothing. With `bAfterCompatibility` the
/// thread has a compatibility context that the library has run in, which stays while the profile's is current.
std::string whatIsNotRefused(const Profile& profile, bool bAfterCompatibility = false) {
    if (profile.mesaVersion) setenv("MESA_GL_VERSION_OVERRIDE", profile.mesaVersion, 1);
    std::optional<HeadlessContext> compatibility;
    std::optional<ImageGPU> compatibilitysImage;
    if (bAfterCompatibility) {
        compatibility.emplace();
        GLSLPerPixelRuntime runtime(ArrayJob::compiled());
        ArrayJob job;
        if (job.run(runtime) != kArray) return "the run in the compatibility context is wrong";
        compatibilitysImage.emplace(makeImage(1, 4, {1, 2, 3, 4}));
    }
    const EGLDisplay pDisplay = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    eglInitialize(pDisplay, nullptr, nullptr);
    eglBindAPI(profile.api);
    const EGLContext context = eglCreateContext(pDisplay, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, profile.attributes.data());
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(pDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        return "no context";
    }
    std::string wrong;
    const auto expectRefused = [&](const char* what, const auto& action) {
        try {
            action();
            wrong += std::string(what) + " is not refused. ";
        } catch (const OGL::Exception& exception) {
            const std::string_view message = exception.what();
            if (!message.starts_with("the library needs OpenGL 3.3 or later with the compatibility profile, and the "
                                     "current context gives ")) {
                wrong += std::string(what) + " is refused with " + exception.what() + ". ";
            }
        }
    };
    GLSLPerPixelRuntime runtime(ArrayJob::compiled());
    if (runtime.willRunInHardware()) wrong += "willRunInHardware says yes. ";
    expectRefused("a run", [&] { runtime.run({}, {}, makeShared<GPUInputOutputImageSet>()); });
    expectRefused("an image", [] { ImageGPU(1, 1, PIXEL_FORMAT_FLOAT4); });
    expectRefused("an upload", [] { ImageGPU(makeImage(1, 4, {1, 2, 3, 4})); });
    if (compatibilitysImage) expectRefused("a download", [&] { compatibilitysImage->download(); });
    expectRefused("a framebuffer", [] { OGL::Framebuffer(); });
    if (const GLenum error = glGetError()) wrong += "the error " + std::to_string(error) + " is left. ";
    return wrong;
}

// The fixed-function path and the attribute stacks that a run and a copy take are not there: the calls would fail,
// leave errors on the host's flag and draw nothing. Each context is made in a process of its own, which alone is told
// the version.
TEST(GLSLRuntime, AContextWithoutTheCompatibilityProfileIsRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Profile kProfiles[] = {
        kCoreProfile,
        kOpenGLES,
        {"OpenGL 2.1", EGL_OPENGL_API, {EGL_NONE}, "2.1"},
    };
    for (const Profile& profile : kProfiles) {
        EXPECT_EXIT(
            {
                const std::string wrong = whatIsNotRefused(profile);
                std::fputs(wrong.c_str(), stderr);
                std::exit(wrong.empty() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << profile.name;
    }
}

// A context of the first OpenGL ES has no texture units to ask about, nor vertex arrays to look for, and a host may
// make one current where the library has run in another context of the thread before.
TEST(GLSLRuntime, AnOpenGLES1ContextIsRefusedAndLeavesNoError) {
    if (const std::string why = whyNoContext(kOpenGLES1); !why.empty()) {
        GTEST_SKIP() << "the machine gives no OpenGL ES 1.1 context: " << why;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool bAfterCompatibility : {false, true}) {
        EXPECT_EXIT(
            {
                const std::string wrong = whatIsNotRefused(kOpenGLES1, bAfterCompatibility);
                std::fputs(wrong.c_str(), stderr);
                std::exit(wrong.empty() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << (bAfterCompatibility ? "after a compatibility context" : "alone");
    }
}

}  // namespace
}  // namespace Tarn::Test
