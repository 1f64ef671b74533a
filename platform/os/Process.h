#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/os/Descriptor.h"

namespace Tarn::OS {

/// A child finds the descriptors that it was handed under this number and those that follow.
inline constexpr int kFirstInheritedDescriptor = 3;

/// The folder of the running program. Throws `std::system_error`.
std::string executableDirectory();

/// A running program. Its destructor waits for it to end.
class ChildProcess {
public:
    /// Starts the program whose path is the first argument, without a shell. It inherits the three standard streams,
    /// the given descriptors and no others. Throws `std::system_error`.
    ChildProcess(const std::vector<std::string>& arguments, std::span<const Descriptor> inherited);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int id() const { return id_; }

private:
    int id_ = 0;
};

}  // namespace Tarn::OS
