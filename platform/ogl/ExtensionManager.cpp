#include "platform/ogl/ExtensionManager.h"

#include <cstring>
#include <string_view>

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
    return version() >= major * 10 + minor || supports(extension);
}

// Asking for the names one by one takes tens of microseconds where there are some hundreds, on every run that asks; a
// compatibility context still lists them all in one string, which is searched in one.
bool ExtensionManager::supports(const char* extension) const {
    const bool bCompatibility =
        version() < 32 || (getInteger(GL_CONTEXT_PROFILE_MASK) & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);
    if (bCompatibility) {
        const auto* pList = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        const std::string_view list = pList ? pList : "";
        const std::string_view name = extension;
        for (std::size_t at = list.find(name); at != std::string_view::npos; at = list.find(name, at + 1)) {
            const std::size_t end = at + name.size();
            if ((at == 0 || list[at - 1] == ' ') && (end == list.size() || list[end] == ' ')) return true;
        }
        return false;
    }
    for (GLint i = 0; i < getInteger(GL_NUM_EXTENSIONS); ++i) {
        const auto* pName = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (std::strcmp(pName, extension) == 0) return true;
    }
    return false;
}

int ExtensionManager::version() const {
    return getInteger(GL_MAJOR_VERSION) * 10 + getInteger(GL_MINOR_VERSION);
}

}  // namespace Tarn::OGL
