#include "platform/ogl/Framebuffer.h"

#include <vector>

#include "platform/ogl/Api.h"

namespace Tarn::OGL {

Framebuffer::Framebuffer()
    : Object(generateName(glGenFramebuffers), [](unsigned name) { glDeleteFramebuffers(1, &name); }) {}

Framebuffer::Target::Target(const Framebuffer& framebuffer, const Texture2D& texture, int index)
    : texture_(texture), attachment_(GL_COLOR_ATTACHMENT0 + index) {
    std::vector<GLenum> drawBuffers(index, GL_NONE);
    drawBuffers.push_back(attachment_);

    glPushAttrib(GL_ENABLE_BIT);
    for (const GLenum stage : {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_SCISSOR_TEST}) glDisable(stage);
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
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPopAttrib();
}

void Framebuffer::Target::clearToTransparentBlack() const {
    constexpr GLfloat kTransparentBlack[4] = {};
    glClearBufferfv(GL_COLOR, static_cast<GLint>(attachment_ - GL_COLOR_ATTACHMENT0), kTransparentBlack);
}

void Framebuffer::Target::drawQuad(int x, int y) const {
    const auto left = static_cast<float>(x), bottom = static_cast<float>(y);
    const auto width = static_cast<float>(texture_.width()), height = static_cast<float>(texture_.height());

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, left + width, bottom, bottom + height, 0.0, 1.0);
    glViewport(0, 0, texture_.width(), texture_.height());

    const float corners[][2] = {{0, 0}, {0, height}, {width, height}, {width, 0}};
    glBegin(GL_QUADS);
    for (const auto& [s, t] : corners) {
        glMultiTexCoord2f(GL_TEXTURE0, s, t);
        glVertex2f(left + s, bottom + t);
    }
    glEnd();
}

}  // namespace Tarn::OGL
