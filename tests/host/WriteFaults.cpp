// Failures of the system, for a test to give a run of the host: loaded before the C library, it answers the calls that
// the variable VORNIK_WRITE_FAULTS names with an error, as in "fchown=EIO pwrite#1=ENOSPC" (each call to fchown, and
// the first to pwrite), or makes them and then sends the host a signal, as in "posix_fallocate=SIGTERM", or holds them
// back, as in "renameat2#1=hold": it makes a file "held-renameat2" in the host's folder and makes the call once that
// file is gone, so that a test can act between two steps. "tmpfile=EOPNOTSUPP" answers each open of a file without a
// name. Every other call is passed on.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>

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
constexpr int kHold = -1;
constexpr Named kHolds[] = {{"hold", kHold}};

/// A number as the text gives it; a stop's handler may make these calls, and may not allocate.
int numberOf(std::string_view text) {
    int number = 0;
    for (const char digit : text) number = number * 10 + (digit - '0');
    return number;
}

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
            if (numberOf(name.substr(hash + 1)) != call) continue;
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

/// Waits, where the call is to be held, until the test takes away the file that says so.
void holdIfAsked(const char* function, int call) {
    if (faultOf(function, call, kHolds) != kHold) return;
    char path[64];
    snprintf(path, sizeof path, "held-%s", function);
    const int saved = errno;
    close(open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    const timespec pause{0, 1000000};
    while (access(path, F_OK) == 0) nanosleep(&pause, nullptr);
    errno = saved;
}

std::atomic<int> gPwrites{0};

ssize_t faultyPwrite(int fd, const void* pBytes, size_t size, off_t offset) {
    const int call = ++gPwrites;
    holdIfAsked("pwrite", call);
    if (const int error = faultOf("pwrite", call)) return errno = error, -1;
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

std::atomic<int> gRenames{0};
std::atomic<int> gExchanges{0};
std::atomic<int> gUnlinks{0};

int faultyOpenat(int folder, const char* pPath, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        if (const int error = faultOf("tmpfile", 0)) return errno = error, -1;
    }
    static const auto real = next<int(int, const char*, int, ...)>("openat64");
    return real(folder, pPath, flags, mode);
}

}  // namespace

extern "C" {

int renameat(int fromFolder, const char* pFrom, int toFolder, const char* pTo) {
    holdIfAsked("renameat", ++gRenames);
    static const auto real = next<int(int, const char*, int, const char*)>("renameat");
    return real(fromFolder, pFrom, toFolder, pTo);
}

int renameat2(int fromFolder, const char* pFrom, int toFolder, const char* pTo, unsigned flags) {
    holdIfAsked("renameat2", ++gExchanges);
    static const auto real = next<int(int, const char*, int, const char*, unsigned)>("renameat2");
    return real(fromFolder, pFrom, toFolder, pTo, flags);
}

int unlinkat(int folder, const char* pPath, int flags) {
    holdIfAsked("unlinkat", ++gUnlinks);
    static const auto real = next<int(int, const char*, int)>("unlinkat");
    return real(folder, pPath, flags);
}

int openat(int folder, const char* pPath, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const auto mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
    return faultyOpenat(folder, pPath, flags, mode);
}
int openat64(int folder, const char* pPath, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const auto mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
    return faultyOpenat(folder, pPath, flags, mode);
}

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
