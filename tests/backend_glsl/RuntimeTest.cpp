/*
 * Runs compiled pixel kernels on a live OpenGL context and checks the pixels, the wording of
 * refusals, and what the run leaves of the host's settings. The usual path is to compile a kernel,
 * make a setting of the host's, run, compare with fixed pixels or with those of the CPU road, and
 * then ask OpenGL for errors and bindings. Many tests share the context that useOpenGL() provides,
 * so a case has to undo what it set before the next one starts. Tests that destroy, nest or lack a
 * context do so in a thread of their own, because a context is current per thread.
 */
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#define EGL_NO_X11
#include <EGL/egl.h>
#include <gmock/gmock.h>

#include <cstring>
#include <optional>
#include <thread>

#include "backend_glsl/GLSLPerPixelFunctionsBackEndCompiler.h"
#include "backend_glsl/GLSLPerPixelRuntime.h"
#include "data_flow/Parameter.h"
#include "platform/headless/HeadlessContext.h"
#include "platform/ogl/ExtensionManager.h"
#include "platform/ogl/Program.h"
#include "support/Expect.h"
#include "support/Roads.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using DataFlow::Parameter;
using DataFlow::ParameterSet;

// Gives what the runtime's constructor takes, so that a test can hold one runtime over several
// runs. The tests that go through runKernel hand over the kernel itself instead.
auto compile(std::string_view source) {
    return GLSLPerPixelFunctionsBackEndCompiler(compileKernel(source)).perPixelCompiledFunctions();
}

// Fits names with a single value only, since glGetIntegerv writes as many as the name has.
// GL_POLYGON_MODE has two, and is read into an array of its own further down.
GLint state(GLenum name) {
    // A query that OpenGL refuses writes nothing, and -1 then fails the comparison, where a start
    // of 0 would pass for "nothing bound".
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// The state that a test hands on to the next. Reading the error also clears it, so one failure is
// not reported again by a later case.
void expectNothingBound() {
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(state(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(state(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(state(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    // A running query is reported under its own target, so asking for one of the three would
    // overlook the other two.
    for (const GLenum target : {GL_SAMPLES_PASSED, GL_ANY_SAMPLES_PASSED, GL_ANY_SAMPLES_PASSED_CONSERVATIVE}) {
        GLint query = -1;
        glGetQueryiv(target, GL_CURRENT_QUERY, &query);
        EXPECT_EQ(query, 0);
    }
    // Counts down so that unit 0 is active again at the end. Counting up would leave unit 4
    // active, and the next call would fail at its own check of GL_ACTIVE_TEXTURE.
    for (int unit = 4; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        for (const GLenum binding : {GL_TEXTURE_BINDING_1D, GL_TEXTURE_BINDING_2D, GL_SAMPLER_BINDING}) {
            EXPECT_EQ(state(binding), 0) << "unit " << unit;
        }
    }
}

/// One image is given as both inputs, and is sampled with a different filter through each.
struct TwoFilters {
    TwoFilters() {
        // The maps point at members of this same object, so a copied or moved TwoFilters would
        // still refer to the images of the one it came from. The tests change a job in place or
        // make a new one.
        images.inputImages = {{"sharp", &input}, {"soft", &input}};
        images.outputImages = {{"dst", &output}};
        images.pFramebuffer = &framebuffer;
    }

    Pixels run(GLSLPerPixelRuntime& runtime) {
        // A new set is built from `images` for this run, so what a test changed in the maps since
        // the last run takes effect. The set copies pointers, so the kernel still draws into the
        // `output` that is read back next.
        runtime.run(parameters, {}, makeShared<GPUInputOutputImageSet>(images));
        return pixelsOf(output.download());
    }

    // Both samples are taken at one point that is off a texel's centre, where the two filters must
    // differ. Mixing up the samplers of the two inputs would therefore swap or equal the first two
    // channels.
    static inline const std::string kSource = pixelKernelSource(
        "float2 p = float2(1.25, 0.5); dst = float4(sampleNearest(sharp, p), sampleLinear(soft, p), gain, w[1]);",
        "input image1 sharp; input image1 soft; parameter float gain; parameter float w[2];");
    // The input's texels are 0 and 8, with centres at x = 0.5 and 1.5. At x = 1.25 the nearest is
    // the second, 8, and the linear filter gives 0.25 * 0 + 0.75 * 8 = 6. Then come gain = 2 and
    // w[1] = 0.5.
    static inline const Pixels kExpected = {8, 6, 2, 0.5};

    ImageGPU input{makeImage(2, 1, {0, 8})};
    ImageGPU output{1, 1, PIXEL_FORMAT_FLOAT4};
    // This and the next output are wrong in one respect each: three channels but still floats, and
    // four channels but bytes. So the refusal can only be about that respect.
    ImageGPU narrowOutput{1, 1, PIXEL_FORMAT_FLOAT3};
    ImageGPU byteOutput{1, 1, PIXEL_FORMAT_BYTE4};
    OGL::Framebuffer framebuffer;
    GPUInputOutputImageSet images;
    // The two elements of w differ, so reading w[0] in place of w[1] would give 0 instead of 0.5.
    ParameterSet parameters{Parameter<float>::create(2, "gain"), Parameter<TarnVector<float>>::create({0, 0.5}, "w")};
};

TEST(GLSLRuntime, ARunThatThrowsLeavesNoTraceAndTheNextSucceeds) {
    useOpenGL();
    // Each row spoils one thing in a job that would otherwise run, so the message can be compared
    // whole. The generic lambdas capture nothing, which is what lets them convert to plain
    // function pointers.
    const std::pair<void (*)(TwoFilters&), const char*> kCases[] = {
        {[](auto& job) { job.parameters = {job.parameters.find("gain")}; }, "No value is given for the parameter 'w'"},
        {[](auto& job) { job.parameters.insert(Parameter<int>::create(2, "gain")); },
         "The parameter 'gain' is of type int where float is declared"},
        {[](auto& job) { job.parameters.insert(Parameter<TarnVector<float>>::create({1}, "w")); },
         "The parameter 'w' is of type float[1] where float[2] is declared"},
        {[](auto& job) { job.images.inputImages.erase("soft"); }, "No image is given for the input 'soft'"},
        {[](auto& job) { job.images.inputImages["other"] = &job.input; }, "The kernel has no input 'other'"},
        {[](auto& job) { job.images.inputImages["soft"] = &job.output; },
         "The input 'soft' is given the output's image, which is cleared before it is read"},
        {[](auto& job) { job.images.inputImages["soft"] = nullptr; }, "The image for the input 'soft' is null"},
        {[](auto& job) { job.images.outputImages.clear(); }, "No output image is given for the kernel's output 'dst'"},
        {[](auto& job) { job.images.outputImages["other"] = &job.output; }, "More than one output image is given"},
        {[](auto& job) {
             // The whole map is replaced, so there is still one output and its name is what is
             // wrong. Adding "other" beside "dst" gives the refusal of the row above instead.
             job.images.outputImages = {{"other", &job.output}};
         },
         "The kernel has no output 'other'"},
        {[](auto& job) { job.images.outputImages["dst"] = nullptr; }, "The image for the output 'dst' is null"},
        {[](auto& job) { job.images.outputImages["dst"] = &job.narrowOutput; },
         "The output 'dst' has the wrong number of channels: 3, where the kernel declares 4"},
        {[](auto& job) { job.images.outputImages["dst"] = &job.byteOutput; }, "The output 'dst' is not of floats"},
        {[](auto& job) { job.images.pFramebuffer = nullptr; }, "No framebuffer is given"},
        {[](auto& job) {
             // The shape is compared along with the element type, in both directions: above, an
             // array was too short, and here a scalar is given an array.
             job.parameters.insert(Parameter<TarnVector<float>>::create({1, 2}, "gain"));
         },
         "The parameter 'gain' is of type float[2] where float is declared"},
    };
    // One runtime serves all the rows. Anything that a refused run left half done in it would
    // spoil the good run that follows.
    GLSLPerPixelRuntime runtime(compile(TwoFilters::kSource));
    for (const auto& [spoil, error] : kCases) {
        // A new job for each row, since the change made to one row's job must not reach the next.
        TwoFilters spoilt;
        spoil(spoilt);
        EXPECT_EQ(refusalOf([&] { spoilt.run(runtime); }), error);
        expectNothingBound();
        // The same runtime with an unspoilt job: a refusal must cost no later run its result.
        EXPECT_EQ(TwoFilters().run(runtime), TwoFilters::kExpected) << error;
        expectNothingBound();
    }

    // A host that asks first hears no where the run would refuse the kernel.
    for (const std::string type : {"float", "float2", "float3"}) {
        const std::string source =
            kernelSource("output " + type + " dst; void evaluatePixel() { dst = " + type + "(outCoord().x); }");
        // The last character of the name is the number of channels, as in "float3", where '3' -
        // '0' = 3. Plain "float" has no digit and counts as 1.
        const int nChannels = type == "float" ? 1 : type.back() - '0';
        EXPECT_EQ(GLSLPerPixelRuntime(compile(source)).willRunInHardware(), nChannels >= 3) << type;
        // float3 is accepted, so the refusal below is asked for with one and two channels only.
        if (nChannels >= 3) continue;
        try {
            runKernel(Road::gpu, compileKernel(source));
            // Reached only if nothing was thrown. An exception of another type is not caught below
            // and fails the test by itself.
            ADD_FAILURE() << "an output of " << type << " was drawn";
        } catch (const BeyondLimitException& refusal) {
            // The right side is a std::string, so the texts are compared and not the addresses of
            // two character arrays.
            EXPECT_EQ(refusal.what(),
                      "the GPU draws outputs of three or four channels, and the kernel's output 'dst' has " +
                          std::to_string(nChannels));
        }
    }
    const KernelPtr pCopy =
        compileKernel(pixelKernelSource("dst = sampleNearest(src, outCoord());", "input image4 src;"));
    EXPECT_EQ(refusalOf([&] {
                  runKernel(Road::gpu, pCopy, {.inputs = {{"src", makeImage(1, 1, {0.5f})}}});
              }),
              "The input 'src' has the wrong number of channels: 1, where the kernel declares 4");
}

/// A texture of the host's for each target and a sampler of its own on each unit from 0 to the one that it leaves
/// active, which the run of `TwoFilters` takes for itself too, and a program of the host's in use.
class HostsUnits {
public:
    static constexpr int kActiveUnit = 3;
    static constexpr int kUnits = kActiveUnit + 1;
    // This list and kBindings go in step: entry i of one is the target whose binding entry i of
    // the other asks for.
    static constexpr GLenum kTargets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D};
    static constexpr GLenum kBindings[] = {GL_TEXTURE_BINDING_1D, GL_TEXTURE_BINDING_2D};
    static constexpr int kTargetCount = std::size(kTargets);

    // Needs a current context. The loop's last unit stays active, which makes kActiveUnit the
    // active one without another call; expectBack() counts on that.
    HostsUnits() {
        glGenTextures(std::size(textures_), textures_);
        glGenSamplers(kUnits, samplers_);
        for (int unit = 0; unit < kUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            // A texture takes its target from its first binding, so an index stands for one target
            // for good. On unit 3 the 1D texture is number 2 * 3 + 0 = 6 and the 2D one number 7.
            for (int target = 0; target < kTargetCount; ++target)
                glBindTexture(kTargets[target], textures_[kTargetCount * unit + target]);
            glBindSampler(unit, samplers_[unit]);
        }
        glUseProgram(program_.name());
    }
    // The program is released first, because OpenGL puts off deleting one that is in use, and
    // program_ is destroyed after this body. The textures need no unbinding: a deleted texture
    // gives way to 0 on every unit of the current context that had it.
    ~HostsUnits() {
        glUseProgram(0);
        for (int unit = 0; unit < kUnits; ++unit) glBindSampler(unit, 0);
        glDeleteSamplers(kUnits, samplers_);
        glDeleteTextures(std::size(textures_), textures_);
        // Comes last to leave unit 0 active, as expectNothingBound() demands of whatever runs
        // next.
        glActiveTexture(GL_TEXTURE0);
    }

    void expectBack() const {
        // Has to be asked before the loop, which changes the active unit itself.
        EXPECT_EQ(state(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + kActiveUnit);
        EXPECT_EQ(GLuint(state(GL_CURRENT_PROGRAM)), program_.name());
        for (int unit = 0; unit < kUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            for (int target = 0; target < kTargetCount; ++target) {
                EXPECT_EQ(GLuint(state(kBindings[target])), textures_[kTargetCount * unit + target]) << "unit " << unit;
            }
            EXPECT_EQ(GLuint(state(GL_SAMPLER_BINDING)), samplers_[unit]) << "unit " << unit;
        }
        // Undoes the loop's own walk over the units, so that the check can be made again and
        // leaves the host's state as it found it.
        glActiveTexture(GL_TEXTURE0 + kActiveUnit);
    }

private:
    GLuint textures_[kTargetCount * kUnits] = {};
    GLuint samplers_[kUnits] = {};
    OGL::Program program_{std::vector<std::string>{"void main(void) { gl_FragColor = vec4(1.0); }"}};
};

// The images are made, uploaded and read back, and the inputs and the array bound, on units of the host's.
TEST(GLSLRuntime, TheHostsOwnSettingsNeitherMatterNorChange) {
    useOpenGL();
    GLSLPerPixelRuntime runtime(compile(TwoFilters::kSource));
    const HostsUnits host;
    // Saves blending, scissor and the enables for the pop below. The pop also gives back texture
    // bindings and the active unit, so it has to come after the checks: earlier, it would cover up
    // what the run changed.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // With both factors 0, any fragment that is blended comes out as 0, and the empty scissor box
    // on the next line drops every fragment. Neither can reach the draw if the pixels are to be 8,
    // 6, 2 and 0.5.
    glBlendFunc(GL_ZERO, GL_ZERO);
    glScissor(0, 0, 0, 0);
    for (const GLenum stage : {GL_BLEND, GL_CULL_FACE, GL_SCISSOR_TEST}) glEnable(stage);

    EXPECT_EQ(TwoFilters().run(runtime), TwoFilters::kExpected);
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    EXPECT_TRUE(glIsEnabled(GL_BLEND) && glIsEnabled(GL_CULL_FACE) && glIsEnabled(GL_SCISSOR_TEST));
    host.expectBack();
    glPopAttrib();

    // A program that the host deleted while using it goes once the run's takes its place.
    std::optional<OGL::Program> deleted(std::in_place, std::vector<std::string>{"void main(void) {}"});
    glUseProgram(deleted->name());
    // OpenGL only marks a program that is in use for deletion, so this one stays current until
    // another takes its place.
    deleted.reset();
    EXPECT_EQ(TwoFilters().run(runtime), TwoFilters::kExpected);
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    // The old name is gone once the run has put its own program in use, so 0 is expected here and
    // not the host's program.
    EXPECT_EQ(state(GL_CURRENT_PROGRAM), 0);
}

// Sixteen values hold a whole matrix, the largest state asked for here. A name with fewer, such as
// GL_VIEWPORT with four, leaves the rest at 0. `index` must stay below 16.
GLfloat floatState(GLenum name, int index = 0) {
    GLfloat values[16] = {};
    glGetFloatv(name, values);
    return values[index];
}

/// A kernel whose pixels tell where they were drawn, and one with a loop, which the run counts the samples of.
const KernelPtr& plainOrLooping(bool bLoops) {
    // Compiled at the first call and kept for the process, so the returned reference stays good.
    // With n = 1 the loop adds 1.5 once, which gives the looping kernel the plain one's pixels.
    // Both declare n, so one scene fits both. The coordinates show a quad that was moved or
    // scaled, and values above 1 show clamping.
    static const KernelPtr pKernels[] = {
        compileKernel(pixelKernelSource("dst = float4(floor(outCoord().x), floor(outCoord().y), 1.5, 0.25);",
                                        "parameter int n;")),
        compileKernel(pixelKernelSource("float t = 0.0; for (int i = 0; i < n; i++) t += 1.5; dst = "
                                        "float4(floor(outCoord().x), floor(outCoord().y), t, 0.25);",
                                        "parameter int n;")),
    };
    // false is 0 and picks the plain kernel, true is 1 and picks the one with the loop.
    return pKernels[bLoops];
}

/// A setting of the host's, how to make it and whether it is still made.
struct HostSetting {
    const char* setting;
    // A plain function pointer, so the lambda given for it cannot capture. What `set` must share
    // with the other two goes through a static variable, such as `feedback` or `buffer` below.
    void (*set)();
    bool (*isStillSet)();
    /// Ends what the attribute stacks do not, and checks what it gathered.
    void (*unset)() = nullptr;
};

// Width and height differ, so that swapping them would show in the pixels. n = 1 gives the looping
// kernel one round.
const Scene kPlaced{.width = 6, .height = 3, .parameters = {Parameter<int>::create(1, "n")}};

struct AssemblyProgram {
    GLenum target;
    const char* text;
};

/// The entry points of assembly programs, which come only through the window system.
template <class Function>
Function* entry(const char* name) {
    // The cast checks nothing: `Function` has to be the entry point's true signature, since a call
    // through another type is undefined behaviour.
    return reinterpret_cast<Function*>(eglGetProcAddress(name));
}

// Positions pass untransformed, and every fragment is grey.
constexpr AssemblyProgram kAssemblyPrograms[] = {
    {GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n"},
    {GL_FRAGMENT_PROGRAM_ARB, "!!ARBfp1.0\nMOV result.color, {0.5, 0.5, 0.5, 0.5};\nEND\n"},
};

// Each setting, as the driver honours it, would drop fragments, move them or change them on their way to the texels,
// or take the quad in their place.
TEST(GLSLRuntime, TheHostsFixedFunctionSettingsNeitherReachThePixelsNorChange) {
    useOpenGL();
    // Static, because the three lambdas of the transform feedback row share these names and can
    // capture nothing.
    static struct { GLuint program, buffer, query; } feedback;
    const HostSetting kCases[] = {
        {"GL_POLYGON_STIPPLE",
         [] {
             // A stipple pattern is 32 by 32 bits, so 32 rows of 4 bytes. 0xAA is 10101010 in
             // binary, which lets through every other column.
             const std::vector<GLubyte> everyOtherColumn(32 * 4, 0xAA);
             glPolygonStipple(everyOtherColumn.data());
             glEnable(GL_POLYGON_STIPPLE);
         },
         [] { return bool(glIsEnabled(GL_POLYGON_STIPPLE)); }},
        {"glPolygonMode(GL_LINE)", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
         [] {
             // OpenGL answers with two modes, front and back, so the array needs both places.
             GLint modes[2] = {};
             glGetIntegerv(GL_POLYGON_MODE, modes);
             return modes[0] == GL_LINE && modes[1] == GL_LINE;
         }},
        {"glColorMask", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); },
         [] {
             // The second and fourth channels are masked. If that reached the draw, the row number
             // and the 0.25 would not be written to the texels.
             GLboolean mask[4] = {};
             glGetBooleanv(GL_COLOR_WRITEMASK, mask);
             return mask[0] && !mask[1] && mask[2] && !mask[3];
         }},
        {"GL_RASTERIZER_DISCARD", [] { glEnable(GL_RASTERIZER_DISCARD); },
         [] { return bool(glIsEnabled(GL_RASTERIZER_DISCARD)); }},
        {"glClampColor", [] { glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_TRUE); },
         [] { return state(GL_CLAMP_FRAGMENT_COLOR) == GL_TRUE; }},
        {"GL_CLIP_PLANE0",
         [] {
             // The plane gives 0x + 0y + 0z - 1w, which is -1 for a vertex with w = 1 wherever it
             // lies, and what is negative is clipped.
             constexpr GLdouble kNothingPasses[] = {0, 0, 0, -1};
             glClipPlane(GL_CLIP_PLANE0, kNothingPasses);
             glEnable(GL_CLIP_PLANE0);
         },
         [] { return bool(glIsEnabled(GL_CLIP_PLANE0)); }},
        {"glClipControl(GL_ZERO_TO_ONE)", [] { glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE); },
         [] { return state(GL_CLIP_DEPTH_MODE) == GL_ZERO_TO_ONE; }},
        {"the matrices and the viewport",
         [] {
             // Every step changes a value that the check below reads back: the viewport's height
             // is 4, the projection's x scale 0.5 and the modelview's y shift 5. The texture
             // matrix is left selected, so a run that loads a matrix without choosing its mode
             // first would change the wrong one.
             glViewport(1, 2, 3, 4);
             glMatrixMode(GL_PROJECTION);
             glScalef(0.5f, 1, 1);
             glMatrixMode(GL_MODELVIEW);
             glTranslatef(0, 5, 0);
             glMatrixMode(GL_TEXTURE);
         },
         [] {
             // Matrices are stored column by column, so entry 13 is the shift in y and entry 0 the
             // scale in x. Entry 3 of the viewport is its height.
             return state(GL_MATRIX_MODE) == GL_TEXTURE && floatState(GL_MODELVIEW_MATRIX, 13) == 5 &&
                    floatState(GL_PROJECTION_MATRIX, 0) == 0.5f && floatState(GL_VIEWPORT, 3) == 4;
         }},
        // The quad's corners would reach the rasteriser as they are given, and every fragment would be grey.
        {"GL_VERTEX_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB",
         [] {
             // The names of the programs are not kept. They stay bound to their targets, where the
             // lambda that undoes this setting finds them.
             for (const auto& [target, text] : kAssemblyPrograms) {
                 GLuint program = 0;
                 entry<void(GLsizei, GLuint*)>("glGenProgramsARB")(1, &program);
                 entry<void(GLenum, GLuint)>("glBindProgramARB")(target, program);
                 entry<void(GLenum, GLenum, GLsizei, const void*)>("glProgramStringARB")(
                     target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(std::strlen(text)), text);
                 glEnable(target);
             }
         },
         [] { return glIsEnabled(GL_VERTEX_PROGRAM_ARB) && glIsEnabled(GL_FRAGMENT_PROGRAM_ARB); },
         [] {
             // Asks each target for the program bound to it and deletes that. Deletion also
             // unbinds it, and the enables are left to glPopAttrib.
             for (const auto& [target, text] : kAssemblyPrograms) {
                 GLint program = 0;
                 entry<void(GLenum, GLenum, GLint*)>("glGetProgramivARB")(target, GL_PROGRAM_BINDING_ARB, &program);
                 const auto name = GLuint(program);
                 entry<void(GLsizei, const GLuint*)>("glDeleteProgramsARB")(1, &name);
             }
         }},
        {"glBeginTransformFeedback",
         [] {
             const char* pText =
                 "#version 130\nout vec4 corner;\n"
                 "void main(void) { corner = gl_Vertex; gl_Position = ftransform(); }";
             const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
             glShaderSource(shader, 1, &pText, nullptr);
             glCompileShader(shader);
             feedback.program = glCreateProgram();
             glAttachShader(feedback.program, shader);
             const char* const pCaptured = "corner";
             // The list of captured outputs takes effect at the next link, so it has to be given
             // before glLinkProgram.
             glTransformFeedbackVaryings(feedback.program, 1, &pCaptured, GL_INTERLEAVED_ATTRIBS);
             glLinkProgram(feedback.program);
             // The shader is still attached to the program, so it is only marked here and goes
             // when the program does.
             glDeleteShader(shader);
             glGenBuffers(1, &feedback.buffer);
             // Binds the buffer to index 0, which feedback needs when it begins, and to the
             // general target as well, which is how glBufferData on the next line finds it.
             glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, feedback.buffer);
             glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, 1024, nullptr, GL_STATIC_READ);
             glGenQueries(1, &feedback.query);
             glUseProgram(feedback.program);
             // Counts the triangles that go into the host's buffer, so that a draw of the run's
             // that is captured there can be noticed afterwards.
             glBeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, feedback.query);
             // Comes last: the program and the buffer must be in place when feedback begins, and
             // while it is active and not paused OpenGL refuses to change the program. A run
             // therefore has to pause it and resume it, which the next lambda checks.
             glBeginTransformFeedback(GL_TRIANGLES);
         },
         [] {
             // Both start at the opposite of what is expected, so a query that writes nothing
             // fails the check.
             GLboolean bActive = GL_FALSE, bPaused = GL_TRUE;
             glGetBooleanv(GL_TRANSFORM_FEEDBACK_ACTIVE, &bActive);
             glGetBooleanv(GL_TRANSFORM_FEEDBACK_PAUSED, &bPaused);
             return bActive && !bPaused && GLuint(state(GL_CURRENT_PROGRAM)) == feedback.program;
         },
         [] {
             // Feedback ends before anything else, because glUseProgram(0) below would be refused
             // while it is active.
             glEndTransformFeedback();
             glEndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
             // Starts at 1 so that an unanswered query cannot pass for 0. Asking for
             // GL_QUERY_RESULT waits until the count is known.
             GLuint nWritten = 1;
             glGetQueryObjectuiv(feedback.query, GL_QUERY_RESULT, &nWritten);
             EXPECT_EQ(nWritten, 0u);
             glUseProgram(0);
             glDeleteProgram(feedback.program);
             glDeleteBuffers(1, &feedback.buffer);
             glDeleteQueries(1, &feedback.query);
         }},
    };
    for (const auto& [setting, set, isStillSet, unset] : kCases) {
        for (const bool bLoops : {false, true}) {
            const KernelPtr& pKernel = plainOrLooping(bLoops);
            // The expected pixels come from the CPU road, and are made before the host's setting
            // is.
            const Pixels expected = runKernel(Road::cpu, pKernel, kPlaced);
            // Pushed before the setting is made, so that the pop returns to the state without it.
            glPushAttrib(GL_ALL_ATTRIB_BITS);
            set();
            const std::string run = std::string(setting) + (bLoops ? ", with a loop" : "");
            // An exception is reported under the row's name and the loop goes on to undo the
            // setting. Let through, it would end the test with the setting still made.
            EXPECT_NO_THROW(EXPECT_EQ(runKernel(Road::gpu, pKernel, kPlaced), expected) << run) << run;
            EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR}) << run;
            EXPECT_TRUE(isStillSet()) << run;
            // Has to come before expectNothingBound(), which would find the feedback row's program
            // still in use.
            if (unset) unset();

            // The attribute stack does not give all of these back.
            glDisable(GL_RASTERIZER_DISCARD);
            glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
            // Matrix contents are not part of the attribute groups, so they are reset by hand. The
            // matrix mode that this changes is one, and the pop below gives it back.
            for (const GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
                glMatrixMode(mode);
                glLoadIdentity();
            }
            glPopAttrib();
            expectNothingBound();
        }
    }
}

// In either mode a draw reaches no pixel, and goes into the host's buffer. Each has a context of its own: the driver
// loses a little memory of a context that has been in both.
TEST(GLSLRuntime, ARunIsRefusedInTheRenderModesThatDrawNothing) {
    useOpenGL();
    const std::pair<GLenum, std::string> kModes[] = {{GL_FEEDBACK, "GL_FEEDBACK"}, {GL_SELECT, "GL_SELECT"}};
    for (const auto& [mode, name] : kModes) {
        // Joined within the same round, so what it captures by reference outlives it.
        std::thread([&] {
            const HeadlessContext context;
            GLfloat values[64];
            GLuint hits[64];
            // The buffer must be given before glRenderMode, which refuses to enter a mode that has
            // none.
            if (mode == GL_FEEDBACK) glFeedbackBuffer(std::size(values), GL_2D, values);
            if (mode == GL_SELECT) glSelectBuffer(std::size(hits), hits);
            glRenderMode(mode);
            // Names count in GL_SELECT only, and OpenGL ignores these two calls in the other mode.
            // With a name on the stack, a draw that got through would be recorded as a hit under
            // it.
            glInitNames();
            glPushName(1);
            for (const bool bLoops : {false, true}) {
                EXPECT_THAT([&] { runKernel(Road::gpu, plainOrLooping(bLoops), kPlaced); },
                            testing::ThrowsMessage<OGL::Exception>(testing::StrEq(
                                "the host's render mode is " + name +
                                ", in which a draw goes into the host's buffer and reaches no pixel; a run needs "
                                "GL_RENDER")))
                    << name;
                EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR}) << name;
                EXPECT_EQ(state(GL_RENDER_MODE), GLint(mode)) << name;
            }
            // Leaving a mode returns how much went into its buffer, in values or in hit records. 0
            // shows that the refused runs put nothing there.
            EXPECT_EQ(glRenderMode(GL_RENDER), 0) << name;
            expectNothingBound();
        }).join();
    }
}

/// A framebuffer of the host's, with a texture of its own colour at each of three attachments.
class HostsFramebuffer {
public:
    static constexpr int kAttachments = 3;
    // Counts floats and not texels: two texels of four channels make 8, and the texture's width is
    // got back as 8 / 4 = 2.
    static constexpr int kTexels = 2 * 4;

    HostsFramebuffer() {
        glGenFramebuffers(1, &name_);
        glGenTextures(kAttachments, textures_);
        glBindFramebuffer(GL_FRAMEBUFFER, name_);
        for (int i = 0; i < kAttachments; ++i) {
            glBindTexture(GL_TEXTURE_2D, textures_[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kTexels / 4, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, textures_[i], 0);
            const GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
            // glClearBufferfv below clears draw buffer 0, so draw buffer 0 is pointed at
            // attachment i first. Without this the clears would not reach attachments 1 and 2.
            glDrawBuffers(1, &attachment);
            const GLfloat colour[4] = {shade(i), shade(i), shade(i), shade(i)};
            glClearBufferfv(GL_COLOR, 0, colour);
        }
        // Leaves both bindings at 0, so a test has to bind the framebuffer itself.
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~HostsFramebuffer() {
        glDeleteTextures(kAttachments, textures_);
        glDeleteFramebuffers(1, &name_);
    }

    GLuint name() const { return name_; }

    // Gives 0.25, 0.5 and 0.75. They are exact as floats, so the texels can be compared for
    // equality, and distinct, so a mix-up of attachments would show.
    static float shade(int attachment) { return 0.25f * float(attachment + 1); }
    Pixels texels(int attachment) const {
        Pixels texels(kTexels);
        // Reads by the texture's name, with no binding, so that looking does not change the state
        // under test. The size passed is 8 * 4 = 32 bytes, and bounds what is written.
        glGetTextureImage(textures_[attachment], 0, GL_RGBA, GL_FLOAT, GLsizei(texels.size() * sizeof(float)),
                          texels.data());
        return texels;
    }

private:
    GLuint name_ = 0;
    GLuint textures_[kAttachments] = {};
};

/// How the host draws and reads through its framebuffer, or through the default one where it is not bound.
struct HostsBinding {
    const char* binding;
    // Where this or the next is false, that side is bound to the default framebuffer, while the
    // buffers below are still set on the host's own.
    bool bDraws;
    bool bReads;
    std::vector<GLenum> drawBuffers;
    GLenum readBuffer;
};

// The draw buffers are the framebuffer's own, and one that names an attachment would be refused by the default one.
TEST(GLSLRuntime, AFramebufferOfTheHostsKeepsItsOwnBuffersAndTexels) {
    useOpenGL();
    const HostsBinding kCases[] = {
        {"GL_COLOR_ATTACHMENT0", true, true, {GL_COLOR_ATTACHMENT0}, GL_COLOR_ATTACHMENT0},
        {"GL_COLOR_ATTACHMENT2, reading 1", true, true, {GL_COLOR_ATTACHMENT2}, GL_COLOR_ATTACHMENT1},
        {"glDrawBuffers(3, ...)",
         true,
         true,
         {GL_COLOR_ATTACHMENT1, GL_NONE, GL_COLOR_ATTACHMENT0},
         GL_COLOR_ATTACHMENT2},
        {"bound for drawing only", true, false, {GL_COLOR_ATTACHMENT1}, GL_COLOR_ATTACHMENT0},
        {"bound for reading only", false, true, {GL_COLOR_ATTACHMENT0}, GL_COLOR_ATTACHMENT2},
    };
    for (const auto& [binding, bDraws, bReads, drawBuffers, readBuffer] : kCases) {
        for (const bool bLoops : {false, true}) {
            const std::string run = std::string(binding) + (bLoops ? ", with a loop" : "");
            const KernelPtr& pKernel = plainOrLooping(bLoops);
            const Pixels expected = runKernel(Road::cpu, pKernel, kPlaced);
            // A new framebuffer for each run, so texels that one run spoilt could not be blamed on
            // the next.
            const HostsFramebuffer host;
            // Bound for both uses at first, because glDrawBuffers acts on the framebuffer bound
            // for drawing and glReadBuffer on the one bound for reading. The two lines after them
            // then bind each side as the row says.
            glBindFramebuffer(GL_FRAMEBUFFER, host.name());
            glDrawBuffers(GLsizei(drawBuffers.size()), drawBuffers.data());
            glReadBuffer(readBuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, bDraws ? host.name() : 0);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, bReads ? host.name() : 0);
            // An assertion, since a mistake in the host's own setup would make the checks on the
            // run meaningless.
            ASSERT_EQ(glGetError(), GLenum{GL_NO_ERROR}) << run;

            EXPECT_NO_THROW(EXPECT_EQ(runKernel(Road::gpu, pKernel, kPlaced), expected) << run) << run;
            EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR}) << run;
            // The bindings are not expected back: both are 0 after a run, also where the host's
            // framebuffer was bound. What is kept are the buffers chosen in it and its texels.
            EXPECT_EQ(state(GL_DRAW_FRAMEBUFFER_BINDING), 0) << run;
            EXPECT_EQ(state(GL_READ_FRAMEBUFFER_BINDING), 0) << run;
            // The queries for draw and read buffers answer for the bound framebuffer, so the
            // host's is bound again to ask them.
            glBindFramebuffer(GL_FRAMEBUFFER, host.name());
            for (std::size_t i = 0; i < drawBuffers.size(); ++i) {
                EXPECT_EQ(GLenum(state(GL_DRAW_BUFFER0 + GLenum(i))), drawBuffers[i]) << run << ", draw buffer " << i;
            }
            EXPECT_EQ(GLenum(state(GL_READ_BUFFER)), readBuffer) << run;
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            for (int i = 0; i < HostsFramebuffer::kAttachments; ++i) {
                // All 8 floats of all three attachments are compared, including attachments that
                // the row does not draw to.
                EXPECT_EQ(host.texels(i), Pixels(HostsFramebuffer::kTexels, HostsFramebuffer::shade(i)))
                    << run << ", attachment " << i;
            }
        }
    }
    expectNothingBound();
}

// A push onto a full stack would fail, and the pop after the run would take off the host's own settings.
TEST(GLSLRuntime, AFullAttributeStackIsRefused) {
    useOpenGL();
    GLSLPerPixelRuntime runtime(compile(TwoFilters::kSource));
    TwoFilters job;
    // Remembered so that the loop further down takes off exactly the levels that this test pushed.
    const GLint depth = state(GL_ATTRIB_STACK_DEPTH);
    // The levels pushed next save the stipple as on, and it is then turned off. The saved and the
    // current value thus differ, and a pop too many would show.
    glEnable(GL_POLYGON_STIPPLE);
    while (state(GL_ATTRIB_STACK_DEPTH) < state(GL_MAX_ATTRIB_STACK_DEPTH)) glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_POLYGON_STIPPLE);
    EXPECT_THAT([&] { job.run(runtime); },
                testing::ThrowsMessage<OGL::Exception>(testing::StrEq(
                    "the host's attribute stack is full, and the library saves the host's settings on it")));
    // Still off, so the refused run popped none of the host's levels.
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_STIPPLE));
    while (state(GL_ATTRIB_STACK_DEPTH) > depth) glPopAttrib();
    // On again, as saved, so the host's levels came through the refusal unchanged.
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_STIPPLE));
    glDisable(GL_POLYGON_STIPPLE);
    expectNothingBound();
    EXPECT_EQ(job.run(runtime), TwoFilters::kExpected);
}

TEST(GLSLRuntime, NothingIsMadeWhileTheHostCompilesADisplayList) {
    useOpenGL();
    GLSLPerPixelRuntime runtime(compile(TwoFilters::kSource));
    // The job's images have to be made before glNewList, since making one while a list is compiled
    // is itself refused, as checked below.
    TwoFilters job;
    const GLuint list = glGenLists(1);
    // GL_COMPILE records the commands that follow without carrying them out.
    glNewList(list, GL_COMPILE);
    const auto refusal = testing::ThrowsMessage<OGL::Exception>(testing::StrEq(
        "the host is compiling a display list, which would take the library's copies and draws in place of making "
        "them"));
    EXPECT_THAT([&] { job.run(runtime); }, refusal);
    EXPECT_THAT([] { ImageGPU(1, 1, PIXEL_FORMAT_FLOAT4); }, refusal);
    glEndList();
    glDeleteLists(list, 1);
    // Asked after the list is closed and deleted, so it covers an error from those two calls as
    // well.
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    expectNothingBound();
    EXPECT_EQ(job.run(runtime), TwoFilters::kExpected);
}

// OpenGL runs one occlusion query at a time, and a kernel with loops counts its samples through its own.
TEST(GLSLRuntime, AKernelWithLoopsIsRefusedWhileAQueryOfTheHostsCountsSamples) {
    useOpenGL();
    const Pixels expected = runKernel(Road::cpu, plainOrLooping(true), kPlaced);
    // All three kinds are tried, as a host's query of any of them stands in the way of the run's
    // own.
    const std::pair<GLenum, std::string> kTargets[] = {
        {GL_SAMPLES_PASSED, "GL_SAMPLES_PASSED"},
        {GL_ANY_SAMPLES_PASSED, "GL_ANY_SAMPLES_PASSED"},
        {GL_ANY_SAMPLES_PASSED_CONSERVATIVE, "GL_ANY_SAMPLES_PASSED_CONSERVATIVE"},
    };
    for (const auto& [target, name] : kTargets) {
        GLuint hostsQuery = 0;
        glGenQueries(1, &hostsQuery);
        glBeginQuery(target, hostsQuery);
        EXPECT_THAT([&] { runKernel(Road::gpu, plainOrLooping(true), kPlaced); },
                    testing::ThrowsMessage<OGL::Exception>(testing::StrEq(
                        "the host's own " + name +
                        " query is running, and OpenGL runs one occlusion query at a time: a kernel with loops "
                        "counts the samples that it draws through one of its own")));
        EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR}) << name;
        // expectNothingBound() cannot be used at this point, because it also demands that no query
        // is running and the host's still is.
        EXPECT_EQ(state(GL_FRAMEBUFFER_BINDING), 0) << name;
        GLint running = 0;
        glGetQueryiv(target, GL_CURRENT_QUERY, &running);
        EXPECT_EQ(GLuint(running), hostsQuery) << name;
        glEndQuery(target);
        glDeleteQueries(1, &hostsQuery);
        // Once the host's query has ended, the same kernel runs and gives the pixels of the CPU
        // road.
        EXPECT_EQ(runKernel(Road::gpu, plainOrLooping(true), kPlaced), expected) << name;
        expectNothingBound();
    }
}

TEST(GLSLRuntime, ABadShaderThrowsTheDriversLogAndWillNotRun) {
    useOpenGL();
    // Hands the text to the runtime as it stands, without the kernel compiler, so a test can
    // choose what the driver gets to see.
    const auto runtimeFor = [](const char* text) {
        return GLSLPerPixelRuntime(makeShared<const GLSLPerPixelCompiledFunctions>(
            text, KernelInterface(), FLOAT16_FILTERING_IN_HARDWARE, GlobalStems()));
    };
    // Constructing the runtime does not throw. The bad shader shows when the runtime is asked or
    // run: the question answers no, and the run throws the log.
    GLSLPerPixelRuntime broken = runtimeFor("void main(void) { gl_FragData[0] = noSuchName; }");
    EXPECT_FALSE(broken.willRunInHardware());
    // The log's wording is the driver's own, so only the undeclared name is looked for.
    EXPECT_THAT([&] { TwoFilters().run(broken); },
                testing::ThrowsMessage<OGL::Exception>(testing::HasSubstr("noSuchName")));

    // What is not the driver's to refuse is no answer.
    GLSLPerPixelRuntime empty = runtimeFor("");
    // An empty text makes the question throw as well, where the shader that the driver refused
    // made it answer false.
    EXPECT_EQ(refusalOf([&] { empty.willRunInHardware(); }), "The compiled GLSL functions hold no shader");
    EXPECT_EQ(refusalOf([&] { TwoFilters().run(empty); }), "The compiled GLSL functions hold no shader");
    EXPECT_EQ(refusalOf([] { GLSLPerPixelRuntime(nullptr); }), "No compiled GLSL functions are given");
    expectNothingBound();
}

// The driver runs so many rounds of loops for a group of pixels together, and then stops them without a word.
TEST(GLSLRuntime, LoopsThatTheDriverStopsEarlyAreRefused) {
    // The limit of 65535 rounds and the numbers built on it hold for that driver.
    TARN_SKIP_UNLESS_ON_LLVMPIPE();
    // One count drives both loops, a `for` and a `while`, because the limit is on their rounds
    // together.
    const KernelPtr pTwoLoops = compileKernel(pixelKernelSource(R"(
        float t = 0.0;
        for (int i = 0; i < count; i++) t += 1.0;
        int j = 0;
        while (j < count) { j++; t += 1.0; }
        dst = float4(t);)",
                                                                "parameter int count;"));
    const auto rounds = [](int count) { return DataFlow::ParameterSet{Parameter<int>::create(count, "count")}; };
    // Twice 30000 rounds and the two tests that end the loops make 60002, within 65535. A float
    // holds whole numbers exactly up to 2^24, so the sum is exactly 60000.
    EXPECT_EQ(runKernel(Road::gpu, pTwoLoops, {.parameters = rounds(30000)}), Pixels(4, 60000));
    // With 80000 the first loop alone goes past the limit.
    EXPECT_THAT([&] { runKernel(Road::gpu, pTwoLoops, {.parameters = rounds(80000)}); },
                testing::ThrowsMessage<OGL::Exception>(testing::StrEq(
                    "The GPU's driver stopped a loop early in 1 of 1 pixels: it runs at most 65535 rounds of loops in "
                    "all for each group of pixels, the test that ends a loop counted as a round; run this kernel on "
                    "the CPU")));
    expectNothingBound();

    // A test that calls a function is not asked again after its loop: the loop notes the end it sees.
    const KernelPtr pCalledTests = compileKernel(pixelKernelSource(R"(
        float t = 0.0;
        int i = 0;
        while (below(i, count)) { i++; t += 1.0; }
        int j = 0;
        do { j++; t += 1.0; } while (below(j, count));
        dst = float4(t);)",
                                                                   R"(parameter int count;
        bool below(int a, int b) { return a < b; })"));
    // The `do` loop runs its body before its first test, but still stops when j reaches 30000, so
    // both loops together add 60000 as before.
    EXPECT_EQ(runKernel(Road::gpu, pCalledTests, {.parameters = rounds(30000)}), Pixels(4, 60000));
    EXPECT_THAT([&] { runKernel(Road::gpu, pCalledTests, {.parameters = rounds(80000)}); },
                testing::ThrowsMessage<OGL::Exception>(testing::HasSubstr("stopped a loop early in 1 of 1 pixels")));
    expectNothingBound();

    // The first pixel's long loop uses up the rounds of its neighbours' short one, in a function at that.
    const KernelPtr pNeighbours = compileKernel(pixelKernelSource(R"(
        bool bLong = outCoord().x < 1.0;
        float t = 0.0;
        for (int i = 0; i < (bLong ? 65000 : 0); i++) t += 1.0;
        dst = float4(t + count(bLong ? 0 : 1000));)",
                                                                  R"(
        float count(int n) { float c = 0.0; int i = 0; while (i < n) { i++; c += 1.0; } return c; })"));
    // The first pixel's centre is at x = 0.5, so it counts 65000 and then calls count(0). The
    // other two skip the first loop and call count(1000). No limit of a group holds on this road,
    // so all three finish.
    EXPECT_EQ(runKernel(Road::cpu, pNeighbours, {.width = 3}),
              (Pixels{65000, 65000, 65000, 65000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}));
    // The group's rounds add up to 65000 + 1000 = 66000, beyond 65535. The first pixel is done by
    // then, while the other two are cut off within their 1000, hence 2 of 3.
    EXPECT_THAT([&] { runKernel(Road::gpu, pNeighbours, {.width = 3}); },
                testing::ThrowsMessage<OGL::Exception>(testing::HasSubstr("stopped a loop early in 2 of 3 pixels")));
    expectNothingBound();
}

// A kernel that samples more is refused before anything is bound, with the numbers. An input that the shader does not
// sample takes no unit.
TEST(GLSLRuntime, InputsAndArraysEachNeedAUnitBesideUnitZero) {
    useOpenGL();
    const int nUnits = OGL::ExtensionManager::Instance().numberOfTextureUnits();
    const auto units = ", and this OpenGL context gives a fragment shader " + std::to_string(nUnits) +
                       " texture units, of which a run takes one for each but leaves unit 0 to the host";
    const auto count = [](int n, const char* noun) { return std::to_string(n) + " " + noun; };
    // An empty refusal means that the kernel must run. With 16 units, 14 images and an array take
    // 15 and fit beside unit 0, while 15 images and an array need 16 and do not. nUnsampled stands
    // last so that its default can be left out of a row.
    const struct {
        int nInputs;
        int nArrays;
        std::string refusal;
        int nUnsampled = 0;
    } kCases[] = {
        {nUnits - 2, 1, ""},
        {1, 1, "", nUnits},
        {nUnits - 1, 1, "the kernel samples " + count(nUnits - 1, "images") + " and an array" + units},
        {nUnits, 1, "the kernel samples " + count(nUnits, "images") + " and an array" + units},
        {1, nUnits - 1, "the kernel samples an image and " + count(nUnits - 1, "arrays") + units},
        {0, nUnits, "the kernel samples " + count(nUnits, "arrays") + units},
    };
    for (const auto& [nInputs, nArrays, refusal, nUnsampled] : kCases) {
        std::string declarations, statements = "float t = 0.0;";
        Scene scene;
        // Declared but absent from the statements, and given no image in the scene either.
        for (int i = 0; i < nUnsampled; ++i) declarations += "input image1 unsampled" + std::to_string(i) + ";";
        for (int i = 0; i < nInputs; ++i) {
            const std::string name = "in" + std::to_string(i);
            declarations += "input image1 " + name + ";";
            statements += "t += sampleNearest(" + name + ", outCoord());";
            // Every input adds 1 to the sum, and so does every array through its element [1],
            // where element [0] is 0. The pixel is then the number of inputs and arrays together,
            // such as 14 + 1 = 15.
            scene.inputs.emplace(name, makeImage(1, 1, {1}));
        }
        for (int i = 0; i < nArrays; ++i) {
            const std::string name = "a" + std::to_string(i);
            declarations += "parameter float " + name + "[2];";
            statements += "t += " + name + "[1];";
            scene.parameters.insert(Parameter<TarnVector<float>>::create({0, 1}, name.c_str()));
        }
        const KernelPtr pKernel = compileKernel(pixelKernelSource(statements + "dst = float4(t);", declarations));
        const std::string row = std::to_string(nInputs) + " inputs, " + std::to_string(nArrays) + " arrays, " +
                                std::to_string(nUnsampled) + " unsampled";
        // Asked of the same source that is run below, so that the answer and the run are held to
        // the same limit.
        EXPECT_EQ(GLSLPerPixelRuntime(compile(pixelKernelSource(statements + "dst = float4(t);", declarations)))
                      .willRunInHardware(),
                  refusal.empty())
            << row;
        if (refusal.empty()) {
            EXPECT_EQ(runKernel(Road::gpu, pKernel, scene), Pixels(4, float(nInputs + nArrays))) << row;
        } else {
            EXPECT_THAT([&] { runKernel(Road::gpu, pKernel, scene); },
                        testing::ThrowsMessage<OGL::Exception>(testing::StrEq(refusal)))
                << row;
        }
        expectNothingBound();
    }
}

TEST(GLSLRuntime, ARuntimeOutlastsItsContext) {
    // The process-wide pool keeps textures of the test program's own context meanwhile.
    useOpenGL();
    std::thread([] {
        // Made while this thread has no context, so construction must need none.
        GLSLPerPixelRuntime runtime(compile(TwoFilters::kSource));
        for (int i = 0; i < 2; ++i) {
            // Destroyed at the end of each round while the runtime lives on. In the second round
            // the runtime must not use names that it got in the first context. The job in the next
            // line is a temporary and goes before its context does.
            const HeadlessContext context;
            EXPECT_EQ(TwoFilters().run(runtime), TwoFilters::kExpected);
        }
    }).join();
}

// The runtime, its program and its images were made in a context; the second thread has none current.
TEST(GLSLRuntime, NeitherAnswersNorRunsWithoutAContext) {
    useOpenGL();
    GLSLPerPixelRuntime runtime(compile(pixelKernelSource("dst = float4(0.5);")));
    ImageGPU output(1, 1, PIXEL_FORMAT_FLOAT4);
    OGL::Framebuffer framebuffer;
    const auto pImages = makeShared<GPUInputOutputImageSet>();
    pImages->outputImages = {{"dst", &output}};
    pImages->pFramebuffer = &framebuffer;
    // Asked and run once here, so that the runtime has already worked when the other thread finds
    // it without a context.
    EXPECT_TRUE(runtime.willRunInHardware());
    runtime.run({}, {}, pImages);
    std::thread([&] {
        const auto noContext = testing::ThrowsMessage<OGL::Exception>(testing::StrEq("no OpenGL context is current"));
        EXPECT_THAT([&] { runtime.willRunInHardware(); }, noContext);
        EXPECT_THAT([&] { runtime.run({}, {}, pImages); }, noContext);
        // A runtime that has not been used yet is refused too, and below it answers once this
        // thread has a context: the refusal must not be remembered as a no.
        GLSLPerPixelRuntime fresh(compile(TwoFilters::kSource));
        EXPECT_THAT([&] { fresh.willRunInHardware(); }, noContext);
        const HeadlessContext context;
        EXPECT_TRUE(fresh.willRunInHardware());
    }).join();
}

TEST(GLSLRuntime, AContextMadeInsideAnotherGivesItBack) {
    std::thread([] {
        GLSLPerPixelRuntime runtime(compile(TwoFilters::kSource));
        const HeadlessContext outer;
        // Declared after its context, so it is destroyed while that context is current again.
        TwoFilters outerScene;
        EXPECT_EQ(outerScene.run(runtime), TwoFilters::kExpected);
        {
            // The same runtime now meets a second context while the first still exists. At the end
            // of the block `outer` must be current once more, without a call from the test.
            const HeadlessContext inner;
            EXPECT_EQ(TwoFilters().run(runtime), TwoFilters::kExpected);
        }
        // The outer context's images, framebuffer and program serve again.
        EXPECT_NO_THROW(EXPECT_EQ(outerScene.run(runtime), TwoFilters::kExpected));
        expectNothingBound();
    }).join();
}

// A context that is not an image's may have a texture of the same name, which the run would sample or draw into.
TEST(GLSLRuntime, ImagesOfAnotherContextAreRefused) {
    std::thread([] {
        GLSLPerPixelRuntime runtime(compile(TwoFilters::kSource));
        // The order of the next four declarations matters on the way out: `own` goes while
        // `second` is current, then `second` gives `first` back, and `job` goes in the context
        // that it was made in.
        const HeadlessContext first;
        TwoFilters job;
        const HeadlessContext second;
        TwoFilters own;
        const auto belongsElsewhere = [](const char* image) {
            return testing::ThrowsMessage<OGL::Exception>(testing::StrEq(
                std::string(image) + " belongs to an OpenGL context that is not current, or that is gone"));
        };
        // The job gets a framebuffer of the current context, so what is left to refuse are its
        // images. The inputs are foreign too, but the output is the one named.
        job.images.pFramebuffer = &own.framebuffer;
        EXPECT_THAT([&] { job.run(runtime); }, belongsElsewhere("the output 'dst'"));
        expectNothingBound();
        // The output and the framebuffer now belong to the current context, and the inputs alone
        // do not.
        own.images.inputImages = job.images.inputImages;
        EXPECT_THAT([&] { own.run(runtime); }, belongsElsewhere("the input 'sharp'"));
        expectNothingBound();
        // Framebuffers are not shared even between contexts that share their objects.
        TwoFilters ownImages;
        // Here the framebuffer is the one thing that comes from the other context.
        ownImages.images.pFramebuffer = &job.framebuffer;
        EXPECT_THAT([&] { ownImages.run(runtime); }, belongsElsewhere("the framebuffer"));
        expectNothingBound();
        EXPECT_EQ(TwoFilters().run(runtime), TwoFilters::kExpected);
    }).join();
}

// A context that is not the image's may have a texture of the same name, and one with no context reads nothing.
TEST(ImageGPU, DownloadsInItsOwnContextOnly) {
    std::thread([] {
        const Pixels kOwn(4, 0.75f);
        // Held in an optional so that the context can be ended by reset() while the image that was
        // made in it lives on.
        std::optional<HeadlessContext> context(std::in_place);
        const ImageGPU image(makeImage(1, 4, kOwn));
        {
            const HeadlessContext other;
            // Holds 0.25 where `image` holds 0.75, so a download that went by the texture's name
            // alone could be told by its values.
            const ImageGPU sameName(makeImage(1, 4, Pixels(4, 0.25f)));
            EXPECT_THAT([&] { image.download(); },
                        testing::ThrowsMessage<OGL::Exception>(testing::StrEq(
                            "the texture belongs to an OpenGL context that is not current, or that is gone")));
            EXPECT_EQ(pixelsOf(sameName.download()), Pixels(4, 0.25f));
            EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
        }
        // `other` is gone and the image's own context is current again, so the download works as
        // it would have before.
        EXPECT_EQ(pixelsOf(image.download()), kOwn);
        context.reset();
        EXPECT_THAT([&] { image.download(); },
                    testing::ThrowsMessage<OGL::Exception>(testing::StrEq("no OpenGL context is current")));
        const HeadlessContext next;
        // A new context does not stand in for the one that is gone, whatever names it gives its
        // own textures.
        EXPECT_THROW(image.download(), OGL::Exception);
    }).join();
}

// Each setting would change the texels on their way to the texture or back, or move them.
TEST(ImageGPU, TheHostsPixelSettingsNeitherReachTheTexelsNorChange) {
    useOpenGL();
    // Static, because the lambdas that set and check the buffer bindings share it without
    // capturing.
    static GLuint buffer = 0;
    const HostSetting kCases[] = {
        {"GL_RED_SCALE", [] { glPixelTransferf(GL_RED_SCALE, 2); }, [] { return floatState(GL_RED_SCALE) == 2; }},
        {"GL_ALPHA_BIAS", [] { glPixelTransferf(GL_ALPHA_BIAS, 1); }, [] { return floatState(GL_ALPHA_BIAS) == 1; }},
        {"GL_MAP_COLOR", [] { glPixelTransferi(GL_MAP_COLOR, GL_TRUE); },
         [] { return state(GL_MAP_COLOR) == GL_TRUE; }},
        {"GL_UNPACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS",
         [] {
             // The upload and the download are each given an offset, one in pixels and the other
             // in rows. If either were honoured, the texels would be read or written beside their
             // places.
             glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
             glPixelStorei(GL_PACK_SKIP_ROWS, 1);
         },
         [] { return state(GL_UNPACK_SKIP_PIXELS) == 1 && state(GL_PACK_SKIP_ROWS) == 1; }},
        {"GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_PACK_BUFFER",
         [] {
             // While a buffer is bound to these targets, OpenGL takes a pointer to pixels as an
             // offset into it. An upload would then read the buffer in place of the texels, and a
             // download would write into it.
             glGenBuffers(1, &buffer);
             glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
             glBufferData(GL_PIXEL_UNPACK_BUFFER, 1024, nullptr, GL_STATIC_DRAW);
             glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
         },
         [] {
             return GLuint(state(GL_PIXEL_UNPACK_BUFFER_BINDING)) == buffer &&
                    GLuint(state(GL_PIXEL_PACK_BUFFER_BINDING)) == buffer;
         }},
    };
    // Most of the values lie above 1 and all of them are exact as floats, so a scale or a bias
    // shows: a red scale of 2 would turn the first 1.5 into 3.
    const Pixels kTexels = {1.5, 0.5, 0.25, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    for (const auto& [setting, set, isStillSet, unset] : kCases) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        // Pixel storage is client state, which glPushAttrib does not save, so both stacks are used
        // and are popped in reverse order.
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        set();
        // One line makes the trip both ways: the constructor uploads the texels and download()
        // reads them back.
        EXPECT_EQ(pixelsOf(ImageGPU(makeImage(2, 4, kTexels)).download()), kTexels) << setting;
        EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR}) << setting;
        EXPECT_TRUE(isStillSet()) << setting;
        glPopClientAttrib();
        glPopAttrib();
        // Unbound by hand, so that the next row starts without a buffer whatever the stacks gave
        // back.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    glDeleteBuffers(1, &buffer);
}

TEST(ImageGPU, OddRowsOfEveryFormatSurviveTheTrip) {
    useOpenGL();
    // Three pixels across make rows of 3, 9, 18 and 24 bytes. The first three are no multiple of
    // 4, the row alignment that OpenGL assumes by default, so a transfer that leaves it alone
    // would shift the second row.
    for (const PixelFormat format : {PIXEL_FORMAT_BYTE1, PIXEL_FORMAT_BYTE3, PIXEL_FORMAT_HALF3, PIXEL_FORMAT_FLOAT2}) {
        ImageCPU padded(3, 2, format, ImageCPU::Layout::simdOptimized);
        // Fills both rows with a running pattern, including what lies between the end of a row's
        // pixels and the start of the next row. A transfer with the wrong stride would bring that
        // back as pixels.
        for (std::size_t i = 0; i < 2 * padded.rowBytes(); ++i) padded.pixel<std::uint8_t>(0, 0)[i] = 16 + i;
        const ImageCPU back = ImageGPU(padded).download();
        for (int y = 0; y < 2; ++y) {
            // The two images may differ in stride, so each row is compared from its own start,
            // over the length of a row of the downloaded image.
            EXPECT_EQ(std::memcmp(back.pixel<char>(0, y), padded.pixel<char>(0, y), back.rowBytes()), 0) << format;
        }
    }
    // A width of 2^20 = 1048576 texels is beyond what the context takes, and has to end in an
    // exception and not in an image without texels.
    EXPECT_THROW(ImageGPU(1 << 20, 1, PIXEL_FORMAT_BYTE1), OGL::Exception);
    // Takes away an error that the failed attempt may have left, which would otherwise turn up in
    // a later test's check.
    glGetError();
}

}  // namespace
}  // namespace Tarn::Test
