#include "platform/ogl/ExtensionManager.h"

#include <charconv>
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
    return version() >= 30;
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

// Before 3.0 there is no GL_MAJOR_VERSION to ask for, and asking would leave an error on the host's flag. The text
// starts "OpenGL ES" in an OpenGL ES context, and with the version in any other.
int ExtensionManager::version() const {
    const auto* pText = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const std::string_view text = pText ? pText : "";
    int major = 0, minor = 0;
    const char* pEnd = text.data() + text.size();
    const char* pMinor = std::from_chars(text.data(), pEnd, major).ptr;
    if (pMinor != pEnd && *pMinor == '.') std::from_chars(pMinor + 1, pEnd, minor);
    return major * 10 + minor;
}

}  // namespace Tarn::OGL
