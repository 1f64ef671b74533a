#pragma once

#include <sys/stat.h>

#include <utility>

// What a file keeps besides its bytes, for the writes of OutputFile.

namespace Host {

/// An open file, closed with its owner.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    /// Closes now, for the one error that a file system may keep until then.
    int closeNow();

private:
    int fd_ = -1;
};

/// Whether the folder lets names be added to it and none be removed or renamed.
bool isAppendOnly(int folder);

/// Gives the file `to` the flags of the file `from`, where the file system keeps them and the user may set them. Some
/// of them, as the one that keeps a disc from copying what is written over, take only while the file is empty. False
/// where they cannot be given.
bool giveFlags(int from, int to);

/// Gives the file `to` what a plain write leaves the file `from`, whose status was `old`, besides its owner and group:
/// the mode, less the set-id bits that such a write clears, the access ACL and the other extended attributes that the
/// user may list, the file's flags and extended flags, and its project ID. False where any of it cannot be given.
bool giveAttributes(int from, int to, const struct stat& old);

}  // namespace Host
