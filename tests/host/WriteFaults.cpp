// Failures of the system, for a test to give a run of the host: loaded before the C library, it answers the calls that
// the variable VORNIK_WRITE_FAULTS names with an error, as in "fchown=EIO pwrite#1=ENOSPC" (each call to fchown, and
// the first to pwrite), or makes them and then sends the host a signal, as in "posix_fallocate=SIGTERM", and passes
// every other call on.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

namespace {

struct Named {
    const char* name;
    int number;
};
constexpr Named kErrors[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EOPNOTSUPP", EOPNOTSUPP}};
constexpr Named kSignals[] = {{"SIGTERM", SIGTERM}};

/// What this call, the how-manieth of its function, is to be answered with, of `answers`, or 0.
int faultOf(std::string_view function, int call, std::span<const Named> answers = kErrors) {
    const char* pFaults = std::getenv("VORNIK_WRITE_FAULTS");
    if (!pFaults) return 0;
    for (std::string_view faults(pFaults); !faults.empty();) {
        const std::size_t end = faults.find(' ');
        std::string_view fault = faults.substr(0, end);
        faults.remove_prefix(end == std::string_view::npos ? faults.size() : end + 1);
        const std::size_t equals = fault.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view name = fault.substr(0, equals);
        const std::string_view error = fault.substr(equals + 1);
        if (const std::size_t hash = name.find('#'); hash != std::string_view::npos) {
            if (std::atoi(std::string(name.substr(hash + 1)).c_str()) != call) continue;
            name = name.substr(0, hash);
        }
        if (name != function) continue;
        for (const auto& [answerName, number] : answers)
            if (error == answerName) return number;
    }
    return 0;
}

template <typename Function>
Function* next(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

std::atomic<int> gPwrites{0};

ssize_t faultyPwrite(int fd, const void* pBytes, size_t size, off_t offset) {
    if (const int error = faultOf("pwrite", ++gPwrites)) return errno = error, -1;
    static const auto real = next<ssize_t(int, const void*, size_t, off_t)>("pwrite64");
    return real(fd, pBytes, size, offset);
}

int faultyFallocate(int fd, int mode, off_t offset, off_t size) {
    if (const int error = faultOf("fallocate", 0)) return errno = error, -1;
    static const auto real = next<int(int, int, off_t, off_t)>("fallocate64");
    return real(fd, mode, offset, size);
}

int signalledFallocate(int fd, off_t offset, off_t size) {
    static const auto real = next<int(int, off_t, off_t)>("posix_fallocate64");
    const int result = real(fd, offset, size);
    if (const int signal = faultOf("posix_fallocate", 0, kSignals)) raise(signal);
    return result;
}

}  // namespace

extern "C" {

ssize_t pwrite(int fd, const void* pBytes, size_t size, off_t offset) {
    return faultyPwrite(fd, pBytes, size, offset);
}
ssize_t pwrite64(int fd, const void* pBytes, size_t size, off_t offset) {
    return faultyPwrite(fd, pBytes, size, offset);
}
int fallocate(int fd, int mode, off_t offset, off_t size) {
    return faultyFallocate(fd, mode, offset, size);
}
int fallocate64(int fd, int mode, off_t offset, off_t size) {
    return faultyFallocate(fd, mode, offset, size);
}

int posix_fallocate(int fd, off_t offset, off_t size) {
    return signalledFallocate(fd, offset, size);
}
int posix_fallocate64(int fd, off_t offset, off_t size) {
    return signalledFallocate(fd, offset, size);
}

int fchown(int fd, uid_t owner, gid_t group) {
    if (const int error = faultOf("fchown", 0)) return errno = error, -1;
    static const auto real = next<int(int, uid_t, gid_t)>("fchown");
    return real(fd, owner, group);
}
}
