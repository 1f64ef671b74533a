#include "platform/os/Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

namespace Tarn::OS {
namespace {

/// The spawn functions answer their error, and leave `errno` alone.
void check(int error) {
    if (error != 0) throw std::system_error(error, std::generic_category());
}

}  // namespace

std::string executableDirectory() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, std::span<const Descriptor> inherited) {
    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions));
    const std::unique_ptr<posix_spawn_file_actions_t, int (*)(posix_spawn_file_actions_t*)> actionsGuard(
        &actions, posix_spawn_file_actions_destroy);

    // The child takes its descriptors from copies with higher numbers, so that placing one cannot overwrite the next.
    const int firstUnused = kFirstInheritedDescriptor + static_cast<int>(inherited.size());
    std::vector<Descriptor> copies;
    for (int target = kFirstInheritedDescriptor; const Descriptor& descriptor : inherited) {
        copies.push_back(descriptor.duplicate(firstUnused));
        check(posix_spawn_file_actions_adddup2(&actions, copies.back().number(), target++));
    }
    check(posix_spawn_file_actions_addclosefrom_np(&actions, firstUnused));

    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    check(posix_spawn(&id_, arguments.at(0).c_str(), &actions, nullptr, argv.data(), environ));
}

ChildProcess::~ChildProcess() {
    wait();
}

ProcessEnd ChildProcess::wait() {
    if (!end_) {
        int status = 0;
        // Only a child that someone else has reaped makes it fail, once that child has ended.
        if (TEMP_FAILURE_RETRY(waitpid(id_, &status, 0)) != id_) {
            end_ = ProcessEnd();
        } else if (WIFSIGNALED(status)) {
            end_ = ProcessEnd{ProcessEnd::killed, WTERMSIG(status)};
        } else {
            end_ = ProcessEnd{ProcessEnd::exited, WEXITSTATUS(status)};
        }
    }
    return *end_;
}

}  // namespace Tarn::OS
