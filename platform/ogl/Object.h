#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/core/Exceptions.h"

namespace Tarn::OGL {

/// The driver refused something.
class Exception : public ExceptionBase {
public:
    using ExceptionBase::ExceptionBase;
};

inline constexpr char kNoCurrentContext[] = "no OpenGL context is current";

/// Throws `Exception` unless an OpenGL context is current on the calling thread.
void requireCurrentContext();

/// Throws `Exception`, with the driver's version text, unless the current context has OpenGL 3.3 or later with the
/// compatibility profile, whose fixed-function path and attribute stacks the library draws and copies with: in another
/// its calls would fail, leave errors on the host's flag, and draw nothing. Throws as `requireCurrentContext` does
/// when none is current.
void requireCompatibilityProfile();

/// The context that is current on the calling thread, as EGL or GLX tell it, whichever of them the host has loaded;
/// null when neither has one. Two contexts that share their objects have keys of their own, and a context made after
/// another went may have its key.
const void* currentContext();

/// Owns the name of an OpenGL object.
class Object {
public:
    using Deleter = void (*)(unsigned name);

    Object(unsigned name, Deleter deleter) : name_(name), deleter_(deleter) {
        if (name == 0) throw Exception(kNoCurrentContext);
    }
    Object(Object&& other) noexcept
        : name_(std::exchange(other.name_, 0)),
          deleter_(other.deleter_),
          kind_(other.kind_),
          madeIn_(other.madeIn_),
          serial_(other.serial_) {}
    /// A labelled object is deleted only where a context is current that holds it: in another one, the name may be
    /// an object of the host's. It is then left to its own context, which deletes it when it goes.
    ~Object();

    unsigned name() const { return name_; }

    /// Whether a context is current that holds the object: its own, or one that shares its objects, unless it is of a
    /// kind that serves only in its own. Always true of an object that is not labelled, such as one that lives for one
    /// call. What is found is kept with the context's record, by the label, which no other object has had.
    bool isInCurrentContext() const;
    /// Throws `Exception`, saying that `what` belongs elsewhere, unless `isInCurrentContext`.
    void requireItsContext(std::string_view what) const;

    /// Leaves the object to its context, which deletes it when it goes; the name is no longer this object's.
    void forget() { name_ = 0; }

protected:
    /// Tells the driver's kind of object, for its labels, and its test of a name.
    struct Kind {
        unsigned identifier;
        unsigned char (*isName)(unsigned name);
        /// Whether the object serves only in the context that made it, even where another shares that one's objects
        /// and the driver lets it see this one.
        bool bOfItsContextOnly = false;
    };

    /// Gives the object a label of its own, which tells it from an object of the same name in another context, where
    /// the driver keeps labels. The object must exist: a name that was only generated names nothing yet.
    void label(Kind kind);

private:
    unsigned name_;
    Deleter deleter_;
    Kind kind_{};
    /// The key of the context that was current when the object was labelled.
    const void* madeIn_ = nullptr;
    /// 0 where the object is not labelled, or the driver keeps no labels.
    std::uint64_t serial_ = 0;
};

/// The base of the classes that change OpenGL's state for as long as they live.
class Scope {
public:
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

protected:
    Scope() = default;
};

}  // namespace Tarn::OGL
