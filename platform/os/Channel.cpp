#include "platform/os/Channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Tarn::OS {
namespace {

[[noreturn]] void throwError(std::errc error) {
    throw std::system_error(std::make_error_code(error));
}

/// Repeats a call that a signal interrupted, and throws if it fails.
template <class Call>
std::size_t checked(Call call) {
    const auto result = TEMP_FAILURE_RETRY(call());
    if (result < 0) throwLastError();
    return static_cast<std::size_t>(result);
}

Descriptor createMemory(std::size_t size) {
    Descriptor memory(memfd_create("vornik-channel", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    checked([&] { return ftruncate(memory.number(), static_cast<off_t>(size)); });
    // A child that could shrink the memory could crash its parent.
    checked([&] { return fcntl(memory.number(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL); });
    return memory;
}

}  // namespace

Channel::Channel(const Shape& shape, const std::vector<std::string>& arguments) {
    int ends[2];
    checked([&] { return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends); });
    Descriptor ours(ends[0]);
    descriptors_.emplace_back(ends[1]);
    descriptors_.push_back(createMemory(shape.sharedBytes));
    for (std::size_t event = 0; event < shape.nEvents; ++event) descriptors_.emplace_back(eventfd(0, EFD_CLOEXEC));
    map(shape.sharedBytes);

    child_.emplace(arguments, descriptors_);
    // Only when the child alone holds its end does its death hang up.
    std::swap(descriptors_[kSocket], ours);
    // In a process that has closed its standard streams, what it prints must not land in the channel.
    for (Descriptor& descriptor : descriptors_) descriptor = descriptor.duplicate(kFirstInheritedDescriptor);
}

Channel::Channel(const Shape& shape) {
    for (std::size_t index = 0; index < kFirstEvent + shape.nEvents; ++index)
        descriptors_.emplace_back(kFirstInheritedDescriptor + static_cast<int>(index));
    map(shape.sharedBytes);
}

Channel::~Channel() {
    // Closing would not hang up while a fork of this process holds a copy of the socket.
    shutdown(socket(), SHUT_RDWR);
}

ProcessEnd Channel::hangUp() {
    shutdown(socket(), SHUT_RDWR);
    return child_ ? child_->wait() : ProcessEnd();
}

void Channel::map(std::size_t size) {
    void* pMemory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptors_[kMemory].number(), 0);
    if (pMemory == MAP_FAILED) throwLastError();
    pShared_ = {static_cast<std::byte*>(pMemory), Unmap{size}};
}

void Channel::Unmap::operator()(std::byte* pBytes) const {
    munmap(pBytes, size);
}

std::span<std::byte> Channel::shared(std::size_t size) const {
    if (size > pShared_.get_deleter().size) throwError(std::errc::message_size);
    return {pShared_.get(), size};
}

void Channel::write(std::span<const std::byte> bytes) const {
    while (!bytes.empty())
        bytes = bytes.subspan(checked([&] { return send(socket(), bytes.data(), bytes.size(), MSG_NOSIGNAL); }));
}

void Channel::read(std::span<std::byte> bytes) const {
    while (!bytes.empty()) {
        const std::size_t nRead = checked([&] { return recv(socket(), bytes.data(), bytes.size(), 0); });
        if (nRead == 0) throwError(std::errc::broken_pipe);
        bytes = bytes.subspan(nRead);
    }
}

void Channel::signal(std::size_t event) const {
    checked([&] { return eventfd_write(eventDescriptor(event), 1); });
}

void Channel::wait(std::size_t event) const {
    pollfd watched[] = {{eventDescriptor(event), POLLIN, 0}, {socket(), POLLRDHUP, 0}};
    checked([&] { return poll(watched, std::size(watched), -1); });
    if (!(watched[0].revents & POLLIN)) throwError(std::errc::broken_pipe);
    eventfd_t count;
    checked([&] { return eventfd_read(eventDescriptor(event), &count); });
}

}  // namespace Tarn::OS
