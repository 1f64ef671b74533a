#include "platform/ogl/Framebuffer.h"

#include <vector>

#include "platform/ogl/Api.h"
#include "platform/ogl/DriverTurn.h"
#include "platform/ogl/ExtensionManager.h"

namespace Tarn::OGL {
namespace {

// The stages that drop fragments, move them or change their colour. The target has one sample a pixel and no stencil
// buffer, so the multisample and stencil stages pass everything.
constexpr GLenum kStages[] = {
    GL_BLEND,           GL_CULL_FACE,      GL_DEPTH_TEST,     GL_ALPHA_TEST, GL_SCISSOR_TEST,
    GL_POLYGON_STIPPLE, GL_POLYGON_SMOOTH, GL_COLOR_LOGIC_OP, GL_DITHER,
};

/// A vertex program of the host's would take the place of the fixed-function path that moves the quad; the run's
/// fragment shader would take that of a fragment program, which is turned off all the same. The enable bits keep both.
struct AssemblyProgram {
    GLenum target;
    const char* extension;
};

constexpr AssemblyProgram kAssemblyPrograms[] = {
    {GL_VERTEX_PROGRAM_ARB, "GL_ARB_vertex_program"},
    {GL_FRAGMENT_PROGRAM_ARB, "GL_ARB_fragment_program"},
};

/// The settings that the attribute stack keeps for the target.
constexpr GLbitfield kSavedAttributes =
    GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT | GL_TRANSFORM_BIT | GL_VIEWPORT_BIT;

std::array<float, 16> matrix(GLenum name) {
    std::array<float, 16> elements{};
    glGetFloatv(name, elements.data());
    return elements;
}

void loadMatrix(GLenum mode, const std::array<float, 16>& elements) {
    glMatrixMode(mode);
    glLoadMatrixf(elements.data());
}

}  // namespace

// Refused where a run would be, before a name is asked for.
Framebuffer::Framebuffer()
    : Object((requireCompatibilityProfile(), generateName(glGenFramebuffers)),
             [](unsigned name) { glDeleteFramebuffers(1, &name); }) {
    const DriverTurn turn;
    // A name that was only generated is no framebuffer until it is first bound, and cannot be labelled.
    const GLint hostsReadFramebuffer = getInteger(GL_READ_FRAMEBUFFER_BINDING);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, name());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, hostsReadFramebuffer);
    label({GL_FRAMEBUFFER, glIsFramebuffer, true});
}

Framebuffer::Target::Target(const Framebuffer& framebuffer, const Texture2D& texture, int index)
    : texture_(texture), attachment_(GL_COLOR_ATTACHMENT0 + index) {
    std::vector<GLenum> drawBuffers(index, GL_NONE);
    drawBuffers.push_back(attachment_);

    requireRoomOnAttributeStacks();
    glPushAttrib(kSavedAttributes);
    host_.drawFramebuffer = getInteger(GL_DRAW_FRAMEBUFFER_BINDING);
    host_.bRasterizerDiscard = glIsEnabled(GL_RASTERIZER_DISCARD);
    host_.bHasClipControl = ExtensionManager::Instance().supports(4, 5, "GL_ARB_clip_control");
    host_.clipOrigin = host_.bHasClipControl ? getInteger(GL_CLIP_ORIGIN) : GL_LOWER_LEFT;
    host_.clipDepthMode = host_.bHasClipControl ? getInteger(GL_CLIP_DEPTH_MODE) : GL_NEGATIVE_ONE_TO_ONE;
    host_.modelview = matrix(GL_MODELVIEW_MATRIX);
    host_.projection = matrix(GL_PROJECTION_MATRIX);

    for (const GLenum stage : kStages) glDisable(stage);
    for (const auto& [target, extension] : kAssemblyPrograms) {
        if (ExtensionManager::Instance().supports(extension)) glDisable(target);
    }
    for (GLint plane = 0; plane < getInteger(GL_MAX_CLIP_PLANES); ++plane) glDisable(GL_CLIP_PLANE0 + plane);
    glDisable(GL_RASTERIZER_DISCARD);
    if (host_.bHasClipControl) glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name());
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment_, GL_TEXTURE_2D, texture.name(), 0);
    glDrawBuffers(static_cast<GLsizei>(drawBuffers.size()), drawBuffers.data());
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        release();
        throw Exception("the GPU cannot draw into an image of this format");
    }
}

Framebuffer::Target::~Target() {
    release();
}

void Framebuffer::Target::release() const {
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment_, GL_TEXTURE_2D, 0, 0);
    // The pop gives the saved draw buffers to the framebuffer bound for drawing then, which must be the one that they
    // came from: the default framebuffer refuses an attachment, and another of the host's would take the wrong ones.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, host_.drawFramebuffer);
    loadMatrix(GL_PROJECTION, host_.projection);
    loadMatrix(GL_MODELVIEW, host_.modelview);
    if (host_.bHasClipControl) glClipControl(host_.clipOrigin, host_.clipDepthMode);
    if (host_.bRasterizerDiscard) glEnable(GL_RASTERIZER_DISCARD);
    // Last but for the binding, for it gives back the matrix mode.
    glPopAttrib();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Framebuffer::Target::clearToTransparentBlack() const {
    constexpr GLfloat kTransparentBlack[4] = {};
    glClearBufferfv(GL_COLOR, static_cast<GLint>(attachment_ - GL_COLOR_ATTACHMENT0), kTransparentBlack);
}

// The quad lies in the texture's own pixels, which a float counts exactly, wherever the image lies: placed at its
// offset in the image's space, it would lose its pixels to rounding far from the origin.
void Framebuffer::Target::drawQuad() const {
    const auto width = static_cast<float>(texture_.width()), height = static_cast<float>(texture_.height());

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, 0.0, 1.0);
    glViewport(0, 0, texture_.width(), texture_.height());

    const float corners[][2] = {{0, 0}, {0, height}, {width, height}, {width, 0}};
    glBegin(GL_QUADS);
    for (const auto& [x, y] : corners) glVertex2f(x, y);
    glEnd();
}

}  // namespace Tarn::OGL
