#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/ogl/Object.h"

namespace Tarn::OGL {

/// What the library has learnt of one OpenGL context: what the driver says of it once, which holds for the context's
/// life, and the library's objects that it has found there. A context that the library can run in keeps its record,
/// which a small object of the library's own in that context vouches for: a context made after another went may have
/// the other's key, and finds a record that is not its own. In any other context a record is made afresh each time.
///
/// Each context is current on one thread at a time, but the records are looked up from any.
class ContextRecord {
public:
    /// Lets what runs within a scope find the current context's record without asking the driver again. The context
    /// must stay current on the thread for as long as the scope lasts.
    class Pinned : Scope {
    public:
        /// Throws `Exception` when no context is current.
        Pinned();
        ~Pinned();

        const ContextRecord& operator*() const { return *pRecord_; }
        const ContextRecord* operator->() const { return pRecord_.get(); }

    private:
        const std::shared_ptr<ContextRecord>* pOuter_;
        std::shared_ptr<ContextRecord> pRecord_;
    };

    /// The record of the context that is current on the calling thread; null when none is.
    static std::shared_ptr<ContextRecord> find();
    /// The record of the innermost `Pinned` scope on the calling thread; null outside one.
    static const ContextRecord* pinned();
    /// To be called, with the context current, before it goes: lets go of its record, and of the object that vouches
    /// for it.
    static void forgetCurrent();

private:
    struct Key {
        explicit Key() = default;
    };

public:
    /// Asks the driver about the current context, whose key is `key`.
    ContextRecord(Key, const void* key);
    ContextRecord(const ContextRecord&) = delete;
    ContextRecord& operator=(const ContextRecord&) = delete;

    /// The context's key, as `currentContext` gives it.
    const void* key() const { return key_; }

    /// Ten times the major version, plus the minor one; 0 for OpenGL ES, whose versions number other things.
    int version() const { return version_; }
    /// As the driver writes it.
    const std::string& versionText() const { return versionText_; }
    /// OpenGL 3.3 or later with the compatibility profile, which the library draws and copies with.
    bool hasCompatibilityProfile() const { return version_ >= 33 && bCompatibility_; }
    /// The units that a fragment shader may sample from.
    int textureUnits() const { return textureUnits_; }
    /// Whether the objects of this context can carry labels.
    bool keepsLabels() const { return bKeepsLabels_; }
    bool supports(const char* extension) const;

    /// Whether the labelled object of this serial has been found in the context, or in one whose objects it shares.
    bool hasFound(std::uint64_t serial) const;
    void noteFound(std::uint64_t serial) const;

private:
    bool isOfCurrentContext() const;

    const void* key_;
    int version_ = 0;
    std::string versionText_;
    bool bOpenGLES_ = false;
    bool bCompatibility_ = false;
    /// Asked only of a context that the library can run in; 0 in any other.
    int textureUnits_ = 0;
    bool bKeepsLabels_ = false;

    /// A vertex array, which OpenGL never shares between contexts, and its label; 0 in a record made afresh each time.
    unsigned witness_ = 0;
    std::uint64_t witnessSerial_ = 0;

    /// The extensions asked about so far, and the answers.
    mutable std::mutex extensionsMutex_;
    mutable std::vector<std::pair<std::string, bool>> extensions_;

    /// The serials of the objects found last, which never come back once their object goes. A serial that has fallen
    /// out is looked for in the context again.
    mutable std::array<std::atomic<std::uint64_t>, 32> found_{};
    mutable std::atomic<unsigned> nextFound_ = 0;
};

}  // namespace Tarn::OGL
