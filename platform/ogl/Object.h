#pragma once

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

/// Owns the name of an OpenGL object.
class Object {
public:
    using Deleter = void (*)(unsigned name);

    Object(unsigned name, Deleter deleter) : name_(name), deleter_(deleter) {
        if (name == 0) throw Exception(kNoCurrentContext);
    }
    Object(Object&& other) noexcept : name_(std::exchange(other.name_, 0)), deleter_(other.deleter_) {}
    ~Object() {
        if (name_ != 0) deleter_(name_);
    }

    unsigned name() const { return name_; }

private:
    unsigned name_;
    Deleter deleter_;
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
