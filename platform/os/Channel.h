#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include "platform/os/Process.h"

namespace Tarn::OS {

/// One end of a private link between a process and its child: a stream in both directions, a block of shared memory
/// and some events. None of them has a name that a third process could open.
///
/// Every failure is a `std::system_error`, and whatever waits also fails as soon as the other end is gone.
class Channel {
public:
    struct Shape {
        std::size_t sharedBytes;
        std::size_t nEvents;
    };

    /// Starts a program as `ChildProcess` does, and links up with it.
    Channel(const Shape& shape, const std::vector<std::string>& arguments);
    /// The child's end.
    explicit Channel(const Shape& shape);
    /// Hangs up, and waits for the child to end.
    ~Channel();

    /// Null at the child's end.
    const ChildProcess* pChild() const { return child_ ? &*child_ : nullptr; }
    /// Hangs up, and waits for the child to end. Everything but the destructor fails from then on.
    ProcessEnd hangUp();

    void write(std::span<const std::byte> bytes) const;
    /// Fills the whole buffer.
    void read(std::span<std::byte> bytes) const;

    /// An event stays signalled until one wait has seen it.
    void signal(std::size_t event) const;
    void wait(std::size_t event) const;

    /// The first bytes of the shared memory; throws when it has not that many.
    std::span<std::byte> shared(std::size_t size) const;

private:
    struct Unmap {
        std::size_t size;
        void operator()(std::byte* pBytes) const;
    };

    /// The places in `descriptors_`.
    enum : std::size_t { kSocket, kMemory, kFirstEvent };

    void map(std::size_t size);
    int socket() const { return descriptors_[kSocket].number(); }
    int eventDescriptor(std::size_t event) const { return descriptors_.at(kFirstEvent + event).number(); }

    /// First, so that it is waited for last.
    std::optional<ChildProcess> child_;
    std::vector<Descriptor> descriptors_;
    std::unique_ptr<std::byte, Unmap> pShared_;
};

}  // namespace Tarn::OS
