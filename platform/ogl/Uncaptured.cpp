/*
 * Construction inspects the host's GL state and either throws or leaves it fit for drawing;
 * destruction undoes the one change made. The render mode is checked first, then transform
 * feedback, which is paused only if it is running. The flag carries that fact to the destructor,
 * so feedback that the host itself had paused stays paused.
 */
#include "platform/ogl/Uncaptured.h"

#include <string>

#include "platform/ogl/Api.h"
#include "platform/ogl/ExtensionManager.h"

namespace Tarn::OGL {
namespace {

struct RenderMode {
    GLenum mode;
    const char* name;
};

// In either, a draw reaches no pixel: its vertices, or a hit, go into the host's buffer.
constexpr RenderMode kCapturingModes[] = {{GL_FEEDBACK, "GL_FEEDBACK"}, {GL_SELECT, "GL_SELECT"}};

}  // namespace

Uncaptured::Uncaptured() {
    const GLint mode = getInteger(GL_RENDER_MODE);
    for (const auto& [capturing, name] : kCapturingModes) {
        if (mode == static_cast<GLint>(capturing)) {
            throw Exception(std::string("the host's render mode is ") + name +
                            ", in which a draw goes into the host's buffer and reaches no pixel; a run needs "
                            "GL_RENDER");
        }
    }

    // Feedback that cannot be paused cannot be asked about either.
    if (!ExtensionManager::Instance().supports(4, 0, "GL_ARB_transform_feedback2")) return;
    GLboolean bActive = GL_FALSE, bPaused = GL_FALSE;
    glGetBooleanv(GL_TRANSFORM_FEEDBACK_ACTIVE, &bActive);
    glGetBooleanv(GL_TRANSFORM_FEEDBACK_PAUSED, &bPaused);
    if (!bActive || bPaused) return;
    const auto hostsProgram = static_cast<GLuint>(getInteger(GL_CURRENT_PROGRAM));
    GLint bDeleted = GL_FALSE;
    // Zero names no program, and asking GL for its status would raise an error, so the flag then
    // stays false.
    if (hostsProgram != 0) glGetProgramiv(hostsProgram, GL_DELETE_STATUS, &bDeleted);
    if (bDeleted) {
        throw Exception(
            "the host's transform feedback is active with a program that the host has deleted, which would go "
            "once the run's took its place, and the feedback could not resume");
    }
    // Each throw comes before this call: a constructor that throws gets no destructor, and the
    // host's feedback would stay paused.
    glPauseTransformFeedback();
    bPausedFeedback_ = true;
}

Uncaptured::~Uncaptured() {
    if (bPausedFeedback_) glResumeTransformFeedback();
}

}  // namespace Tarn::OGL
