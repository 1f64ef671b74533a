#include "platform/ogl/ContextRecord.h"

#include <algorithm>
#include <charconv>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

#include "platform/ogl/Api.h"
#include "platform/ogl/Label.h"

namespace Tarn::OGL {
namespace {

/// The records that are kept, by their contexts' keys.
struct Records {
    std::shared_mutex mutex;
    std::unordered_map<const void*, std::shared_ptr<ContextRecord>> byKey;
};

// Made as the library is loaded, so that it outlasts a host's static objects that use it as they go.
Records gRecords;

/// The record of the innermost `Pinned` scope on the thread, if any.
thread_local const std::shared_ptr<ContextRecord>* tpPinned = nullptr;

/// The key and the vertex array of the record that the thread found last. While that array is there with its label,
/// the record's context is current: asking EGL or GLX which context is current takes longer. Plain values, which a
/// host's static objects may still use once the thread's objects have gone.
struct LastFound {
    const void* key = nullptr;
    unsigned witness = 0;
    std::uint64_t witnessSerial = 0;
};

thread_local LastFound tLast;

// Before 3.0 there is no GL_MAJOR_VERSION to ask for, and asking would leave an error on the host's flag. The text
// starts "OpenGL ES" in an OpenGL ES context, and with the version in any other.
int versionIn(std::string_view text) {
    int major = 0, minor = 0;
    const char* pEnd = text.data() + text.size();
    const char* pMinor = std::from_chars(text.data(), pEnd, major).ptr;
    if (pMinor != pEnd && *pMinor == '.') std::from_chars(pMinor + 1, pEnd, minor);
    return major * 10 + minor;
}

bool isOpenGLES(std::string_view text) {
    return text.starts_with("OpenGL ES");
}

/// Whether the current context, of this version text, has vertex arrays to look for a witness among. OpenGL ES, whose
/// first versions have none, holds no witness, and asking there would leave an error on the host's flag.
bool mayHoldWitness(const char* pVersion) {
    return pVersion && !isOpenGLES(pVersion) && versionIn(pVersion) >= 30;
}

bool currentMayHoldWitness() {
    return mayHoldWitness(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
}

// Asking for the names one by one takes tens of microseconds where there are some hundreds; a compatibility context
// still lists them all in one string, which is searched in one.
bool isListed(const char* extension, bool bOneString) {
    const std::string_view name = extension;
    if (bOneString) {
        const auto* pList = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        const std::string_view list = pList ? pList : "";
        for (std::size_t at = list.find(name); at != std::string_view::npos; at = list.find(name, at + 1)) {
            const std::size_t end = at + name.size();
            if ((at == 0 || list[at - 1] == ' ') && (end == list.size() || list[end] == ' ')) return true;
        }
        return false;
    }
    for (GLint i = 0; i < getInteger(GL_NUM_EXTENSIONS); ++i) {
        const auto* pName = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name == pName) return true;
    }
    return false;
}

}  // namespace

ContextRecord::Pinned::Pinned() : pOuter_(tpPinned), pRecord_(pOuter_ ? *pOuter_ : find()) {
    if (!pRecord_) throw Exception(kNoCurrentContext);
    tpPinned = &pRecord_;
}

ContextRecord::Pinned::~Pinned() {
    tpPinned = pOuter_;
}

const ContextRecord* ContextRecord::pinned() {
    return tpPinned ? tpPinned->get() : nullptr;
}

// A record whose context went without a word is not its context's, and gives way to one made afresh. A vertex array
// that carries a record's label is in that record's context only, for no other context has one of that label, and
// none shares another's vertex arrays. Without labels, the key and the array's name tell, as for every object.
std::shared_ptr<ContextRecord> ContextRecord::find() {
    if (tpPinned) return *tpPinned;
    // Without a context every call does nothing, and the strings are null.
    const auto* pVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (pVersion == nullptr) return nullptr;
    const bool bLastIsCurrent = tLast.witnessSerial != 0 && mayHoldWitness(pVersion) &&
                                glIsVertexArray(tLast.witness) &&
                                hasLabel(GL_VERTEX_ARRAY, tLast.witness, tLast.witnessSerial);
    const void* key = bLastIsCurrent ? tLast.key : currentContext();
    std::shared_ptr<ContextRecord> pKept;
    {
        const std::shared_lock lock(gRecords.mutex);
        if (const auto found = gRecords.byKey.find(key); found != gRecords.byKey.end()) pKept = found->second;
    }
    if (pKept && ((bLastIsCurrent && pKept->witnessSerial_ == tLast.witnessSerial) || pKept->isOfCurrentContext())) {
        tLast = {key, pKept->witness_, pKept->witnessSerial_};
        return pKept;
    }

    auto pRecord = std::make_shared<ContextRecord>(Key(), key);
    const std::unique_lock lock(gRecords.mutex);
    if (pRecord->witness_ != 0) {
        gRecords.byKey.insert_or_assign(key, pRecord);
        tLast = {key, pRecord->witness_, pRecord->witnessSerial_};
    } else if (pKept) {
        gRecords.byKey.erase(key);
    }
    return pRecord;
}

void ContextRecord::forgetCurrent() {
    tLast = {};
    const void* key = currentContext();
    std::shared_ptr<ContextRecord> pKept;
    {
        const std::unique_lock lock(gRecords.mutex);
        const auto found = gRecords.byKey.find(key);
        if (found == gRecords.byKey.end()) return;
        pKept = std::move(found->second);
        gRecords.byKey.erase(found);
    }
    // In another context the name may be an object of the host's.
    if (pKept->isOfCurrentContext()) glDeleteVertexArrays(1, &pKept->witness_);
}

ContextRecord::ContextRecord(Key, const void* key) : key_(key) {
    const auto* pVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    versionText_ = pVersion ? pVersion : "";
    bOpenGLES_ = isOpenGLES(versionText_);
    version_ = bOpenGLES_ ? 0 : versionIn(versionText_);
    // The profile can be asked for from 3.2 on; every context before it has the fixed-function path.
    bCompatibility_ =
        !bOpenGLES_ && (version_ < 32 || (getInteger(GL_CONTEXT_PROFILE_MASK) & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT));
    // The library makes nothing in a context that it cannot run in, nor asks it more: the first OpenGL ES has no
    // texture units of shaders, and a question that a context cannot answer leaves an error on the host's flag.
    if (!hasCompatibilityProfile()) return;
    textureUnits_ = getInteger(GL_MAX_TEXTURE_IMAGE_UNITS);
    bKeepsLabels_ = version_ >= 43 || supports("GL_KHR_debug");

    // A vertex array that was only generated is none until it is first bound, and cannot be labelled; one that is
    // created needs no binding of the host's changed.
    if (version_ >= 45 || supports("GL_ARB_direct_state_access")) {
        witness_ = generateName(glCreateVertexArrays);
    } else {
        const GLint hostsVertexArray = getInteger(GL_VERTEX_ARRAY_BINDING);
        witness_ = generateName(glGenVertexArrays);
        glBindVertexArray(witness_);
        glBindVertexArray(hostsVertexArray);
    }
    if (!bKeepsLabels_) return;
    witnessSerial_ = nextSerial();
    putLabel(GL_VERTEX_ARRAY, witness_, witnessSerial_);
}

bool ContextRecord::isOfCurrentContext() const {
    return witness_ != 0 && currentMayHoldWitness() && glIsVertexArray(witness_) &&
           (witnessSerial_ == 0 || hasLabel(GL_VERTEX_ARRAY, witness_, witnessSerial_));
}

bool ContextRecord::supports(const char* extension) const {
    {
        const std::lock_guard lock(extensionsMutex_);
        for (const auto& [name, bListed] : extensions_) {
            if (name == extension) return bListed;
        }
    }
    // OpenGL ES before 3.0 lists its extensions in one string only, and a core profile does not.
    const bool bListed = isListed(extension, bOpenGLES_ || bCompatibility_);
    const std::lock_guard lock(extensionsMutex_);
    extensions_.emplace_back(extension, bListed);
    return bListed;
}

bool ContextRecord::hasFound(std::uint64_t serial) const {
    return serial != 0 && std::ranges::any_of(found_, [&](const auto& found) {
               return found.load(std::memory_order_relaxed) == serial;
           });
}

void ContextRecord::noteFound(std::uint64_t serial) const {
    const unsigned next = nextFound_.fetch_add(1, std::memory_order_relaxed);
    found_[next % found_.size()].store(serial, std::memory_order_relaxed);
}

}  // namespace Tarn::OGL
