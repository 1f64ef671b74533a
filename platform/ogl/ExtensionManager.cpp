#include "platform/ogl/ExtensionManager.h"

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

}  // namespace Tarn::OGL
