#pragma once

// OpenGL itself, for this folder's sources only: the wrapper's headers keep it from everyone else.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/ogl/Object.h"

namespace Tarn::OGL {

/// Zero without a current context.
inline GLint getInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

/// A new name from one of the glGen functions.
inline GLuint generateName(void (*generate)(GLsizei, GLuint*)) {
    GLuint name = 0;
    generate(1, &name);
    return name;
}

/// A push onto a full attribute stack would save nothing, and the pop that ends the scope would take the host's own
/// settings off. Between the host's glNewList and glEndList, copies and draws would go into its list rather than be
/// made.
inline void requireRoomOnAttributeStacks() {
    requireCompatibilityProfile();
    if (getInteger(GL_LIST_INDEX) != 0) {
        throw Exception(
            "the host is compiling a display list, which would take the library's copies and draws in "
            "place of making them");
    }
    if (getInteger(GL_ATTRIB_STACK_DEPTH) >= getInteger(GL_MAX_ATTRIB_STACK_DEPTH) ||
        getInteger(GL_CLIENT_ATTRIB_STACK_DEPTH) >= getInteger(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH)) {
        throw Exception("the host's attribute stack is full, and the library saves the host's settings on it");
    }
}

}  // namespace Tarn::OGL
