#pragma once

#include <utility>

namespace Tarn::OS {

/// Throws `std::system_error` for the calling thread's last error.
[[noreturn]] void throwLastError();

/// An open file descriptor, closed with its owner.
class Descriptor {
public:
    Descriptor() = default;
    /// Takes what a system call answered, and throws its error if that is no descriptor.
    explicit Descriptor(int number);
    Descriptor(Descriptor&& other) noexcept : number_(std::exchange(other.number_, kNone)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(number_, other.number_);
        return *this;
    }
    ~Descriptor();

    int number() const { return number_; }
    /// Another descriptor of the same file, numbered `lowest` or higher, that programs started later do not inherit.
    Descriptor duplicate(int lowest = 0) const;

private:
    static constexpr int kNone = -1;

    int number_ = kNone;
};

}  // namespace Tarn::OS
