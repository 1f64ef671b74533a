#include "platform/ogl/Object.h"

#include "platform/ogl/Api.h"

namespace Tarn::OGL {

void requireCurrentContext() {
    // Without a context every call does nothing, and the strings are null.
    if (glGetString(GL_VERSION) == nullptr) throw Exception(kNoCurrentContext);
}

}  // namespace Tarn::OGL
