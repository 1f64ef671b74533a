#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/os/Descriptor.h"

namespace Tarn::OS {

/// A child finds the descriptors that it was handed under this number and those that follow.
inline constexpr int kFirstInheritedDescriptor = 3;

/// The folder of the running program. Throws `std::system_error`.
std::string executableDirectory();

/// How a program ended.
struct ProcessEnd {
    /// Unknown where another has reaped the program, as the system does for a process that ignores `SIGCHLD`.
    enum Kind { unknown, exited, killed } kind = unknown;
    int number = 0;  ///< The exit status, or the signal.
};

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

    /// Waits for the program to end, and answers how it did; called again, answers the same at once.
    ProcessEnd wait();

private:
    int id_ = 0;
    std::optional<ProcessEnd> end_;
};

}  // namespace Tarn::OS
