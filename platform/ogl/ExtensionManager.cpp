/*
 * Answers from the record that `ContextRecord::find` gives for the calling thread's current
 * context, looked up anew for each question, so the one shared instance holds no state and follows
 * a change of context.
 */
#include "platform/ogl/ExtensionManager.h"

#include "platform/ogl/ContextRecord.h"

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
    const auto pRecord = ContextRecord::find();
    return pRecord ? pRecord->textureUnits() : 0;
}

bool ExtensionManager::supports(int major, int minor, const char* extension) const {
    // 4 and 5 ask for 45 or more. OpenGL ES counts as 0, so there the extension alone decides.
    return version() >= major * 10 + minor || supports(extension);
}

bool ExtensionManager::supports(const char* extension) const {
    const auto pRecord = ContextRecord::find();
    return pRecord && pRecord->supports(extension);
}

int ExtensionManager::version() const {
    const auto pRecord = ContextRecord::find();
    return pRecord ? pRecord->version() : 0;
}

}  // namespace Tarn::OGL
