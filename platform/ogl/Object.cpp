#include "platform/ogl/Object.h"

#include <dlfcn.h>

#include <atomic>
#include <string>

#include "platform/ogl/Api.h"
#include "platform/ogl/ContextRecord.h"
#include "platform/ogl/Label.h"

namespace Tarn::OGL {
namespace {

using CurrentContextQuery = void* (*)();

/// The window systems' libraries, as a host loads them, and each one's question for the thread's current context.
struct WindowSystem {
    const char* library;
    const char* query;
};

constexpr WindowSystem kWindowSystems[] = {
    {"libEGL.so.1", "eglGetCurrentContext"},
    {"libGLX.so.0", "glXGetCurrentContext"},
    {"libGL.so.1", "glXGetCurrentContext"},
};

/// Null unless the host has loaded the library: the library itself never loads one. The library stays loaded.
CurrentContextQuery lookUp(const WindowSystem& system) {
    void* pLibrary = dlopen(system.library, RTLD_LAZY | RTLD_NOLOAD);
    return pLibrary ? reinterpret_cast<CurrentContextQuery>(dlsym(pLibrary, system.query)) : nullptr;
}

}  // namespace

void requireCurrentContext() {
    // Without a context every call does nothing, and the strings are null.
    if (glGetString(GL_VERSION) == nullptr) throw Exception(kNoCurrentContext);
}

void requireCompatibilityProfile() {
    const auto pRecord = ContextRecord::find();
    if (!pRecord) throw Exception(kNoCurrentContext);
    if (pRecord->hasCompatibilityProfile()) return;
    throw Exception("the library needs OpenGL 3.3 or later with the compatibility profile, and the current context "
                    "gives " + pRecord->versionText());
}

// A host that loads a window system's library late finds it asked for once its context is current.
const void* currentContext() {
    if (const ContextRecord* pPinned = ContextRecord::pinned()) return pPinned->key();
    static std::atomic<CurrentContextQuery> queries[std::size(kWindowSystems)] = {};
    for (const bool bLookUp : {false, true}) {
        for (std::size_t i = 0; i < std::size(kWindowSystems); ++i) {
            CurrentContextQuery query = queries[i].load(std::memory_order_relaxed);
            if (!query && bLookUp) {
                query = lookUp(kWindowSystems[i]);
                queries[i].store(query, std::memory_order_relaxed);
            }
            if (query) {
                if (const void* pContext = query()) return pContext;
            }
        }
    }
    return nullptr;
}

Object::~Object() {
    if (name_ != 0 && isInCurrentContext()) deleter_(name_);
}

void Object::label(Kind kind) {
    kind_ = kind;
    madeIn_ = currentContext();
    const auto pRecord = ContextRecord::find();
    if (!pRecord || !pRecord->keepsLabels()) return;
    serial_ = nextSerial();
    putLabel(kind.identifier, name_, serial_);
    pRecord->noteFound(serial_);
}

// The record of a context that went, and one that has its key now, are told apart, and the serial of an object that
// went never comes back: a name that a new object took is looked for afresh.
bool Object::isInCurrentContext() const {
    if (!kind_.isName) return true;
    if (name_ == 0) return false;
    const auto pRecord = ContextRecord::find();
    // The library makes nothing in a context that it cannot run in: a name there is the host's.
    if (!pRecord || !pRecord->hasCompatibilityProfile()) return false;
    if (kind_.bOfItsContextOnly && pRecord->key() != madeIn_) return false;
    if (pRecord->hasFound(serial_)) return true;
    if (!kind_.isName(name_)) return false;
    // Another context may well have an object of the same name.
    if (serial_ == 0 || !pRecord->keepsLabels()) return true;
    if (!hasLabel(kind_.identifier, name_, serial_)) return false;
    pRecord->noteFound(serial_);
    return true;
}

void Object::requireItsContext(std::string_view what) const {
    requireCurrentContext();
    if (isInCurrentContext()) return;
    throw Exception(std::string(what) + " belongs to an OpenGL context that is not current, or that is gone");
}

}  // namespace Tarn::OGL
