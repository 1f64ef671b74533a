#pragma once

#include "platform/ogl/Object.h"

namespace Tarn::OGL {

/// Keeps the draws within its life from what of the host's would take them in place of the pixels, or beside them:
/// refuses the render modes in which nothing is drawn, and pauses the host's transform feedback. A program can be
/// taken into use only once it is made, since active transform feedback forbids that, and the host's must be back in
/// use before it goes, since the feedback resumes with it.
class Uncaptured : Scope {
public:
    /// Throws `Exception`, naming the mode, in the feedback and select render modes, and when the host's transform
    /// feedback is active with a program that the host has deleted, which would go once another took its place.
    Uncaptured();
    ~Uncaptured();

private:
    bool bPausedFeedback_ = false;
};

}  // namespace Tarn::OGL
