/*
 * Wraps descriptors so that a failed system call turns into an exception at construction.
 */
#include "platform/os/Descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Tarn::OS {

void throwLastError() {
    throw std::system_error(errno, std::generic_category());
}

Descriptor::Descriptor(int number) : number_(number) {
    // This reads errno, so no other call may come between the system call and this constructor.
    if (number < 0) throwLastError();
}

Descriptor::~Descriptor() {
    if (number_ != kNone) close(number_);
}

Descriptor Descriptor::duplicate(int lowest) const {
    return Descriptor(fcntl(number_, F_DUPFD_CLOEXEC, lowest));
}

}  // namespace Tarn::OS
