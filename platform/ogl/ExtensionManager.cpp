#include "platform/ogl/ExtensionManager.h"

#include <cstring>

#include "platform/ogl/Api.h"

namespace Tarn::OGL {

const ExtensionManager& ExtensionManager::Instance() {
    static const ExtensionManager instance;
    return instance;
}

bool ExtensionManager::supportsHalfFiltering() const {
    // OpenGL 3.0 made half-float textures, and their filtering, a requirement.
    return getInteger(GL_MAJOR_VERSION) >= 3;
}

int ExtensionManager::numberOfTextureUnits() const {
    return getInteger(GL_MAX_TEXTURE_IMAGE_UNITS);
}

bool ExtensionManager::supports(int major, int minor, const char* extension) const {
    const int version = getInteger(GL_MAJOR_VERSION) * 10 + getInteger(GL_MINOR_VERSION);
    if (version >= major * 10 + minor) return true;
    for (GLint i = 0; i < getInteger(GL_NUM_EXTENSIONS); ++i) {
        const auto* pName = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (std::strcmp(pName, extension) == 0) return true;
    }
    return false;
}

}  // namespace Tarn::OGL
