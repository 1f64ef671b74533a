#include "platform/ogl/Object.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <string>

#include "platform/ogl/Api.h"
#include "platform/ogl/ExtensionManager.h"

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

bool keepsLabels() {
    return ExtensionManager::Instance().supports(4, 3, "GL_KHR_debug");
}

/// Long enough for the prefix and any serial.
using LabelText = std::array<char, 32>;

std::string_view labelText(std::uint64_t serial, LabelText& text) {
    constexpr std::string_view kPrefix = "Vornik ";
    std::ranges::copy(kPrefix, text.begin());
    const auto [pEnd, error] = std::to_chars(text.data() + kPrefix.size(), text.data() + text.size(), serial);
    return {text.data(), pEnd};
}

}  // namespace

void requireCurrentContext() {
    // Without a context every call does nothing, and the strings are null.
    if (glGetString(GL_VERSION) == nullptr) throw Exception(kNoCurrentContext);
}

// The profile can be asked for from 3.2 on; every context before it has the fixed-function path.
void requireCompatibilityProfile() {
    requireCurrentContext();
    if (ExtensionManager::Instance().version() >= 33 &&
        (getInteger(GL_CONTEXT_PROFILE_MASK) & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT)) {
        return;
    }
    throw Exception("the library needs OpenGL 3.3 or later with the compatibility profile, and the current context "
                    "gives " + std::string(reinterpret_cast<const char*>(glGetString(GL_VERSION))));
}

// A host that loads a window system's library late finds it asked for once its context is current.
const void* currentContext() {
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
    if (!keepsLabels()) return;
    static std::atomic<std::uint64_t> lastSerial = 0;
    serial_ = ++lastSerial;
    LabelText text;
    const std::string_view label = labelText(serial_, text);
    glObjectLabel(kind.identifier, name_, static_cast<GLsizei>(label.size()), label.data());
}

bool Object::isInCurrentContext() const {
    if (!kind_.isName) return true;
    if (!kind_.isName(name_)) return false;
    // Another context may well have an object of the same name.
    if (serial_ == 0 || !keepsLabels()) return true;
    LabelText own, found;
    GLsizei length = 0;
    glGetObjectLabel(kind_.identifier, name_, static_cast<GLsizei>(found.size()), &length, found.data());
    return std::string_view(found.data(), length) == labelText(serial_, own);
}

void Object::requireItsContext(std::string_view what) const {
    requireCurrentContext();
    if (isInCurrentContext()) return;
    throw Exception(std::string(what) + " belongs to an OpenGL context that is not current, or that is gone");
}

}  // namespace Tarn::OGL
