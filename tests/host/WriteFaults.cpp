// Failures of the system, for a test to give a run of the host: loaded before the C library, it answers the calls that
// the variable VORNIK_WRITE_FAULTS names, as in "fchown=EIO pwrite#1=ENOSPC" (each call to fchown, and the first to
// pwrite). An answer is an error, which the call returns without being made; a signal, as in "posix_fallocate=SIGTERM",
// which the host is sent once the call is made; or "hold", as in "renameat2#1=hold", which makes a file
// "held-renameat2" in the host's folder and makes the call once that file is gone, so that a test can act between two
// steps, or "hold-after", which makes the call first and holds after it. "tmpfile" stands for an open of a file without a name, "openat" for every other. A fault that this library
// cannot give ends the run at its start with status 125, and says which. Where VORNIK_WRITE_FAULTS_FIRED names a file,
// each fault that fires adds itself to it on a line, so that a test can tell that it did. Every other call is passed on.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

/// The functions that faults may be given to, in the order of `kFunctions`.
enum Function {
    kPwrite,
    kFallocate,
    kPosixFallocate,
    kRenameat,
    kRenameat2,
    kUnlinkat,
    kLinkat,
    kOpenat,
    kTmpfile,
    kFchown,
    kFsync,
    kFtruncate,
    kFunctionCount
};
constexpr const char* kFunctions[] = {"pwrite", "fallocate", "posix_fallocate", "renameat",  "renameat2", "unlinkat",
                                      "linkat", "openat",    "tmpfile",         "fchown",    "fsync",     "ftruncate"};
static_assert(std::size(kFunctions) == kFunctionCount);

struct Named {
    const char* name;
    int number;
};
constexpr Named kErrors[] = {{"EIO", EIO},         {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EOPNOTSUPP", EOPNOTSUPP},
                             {"EPERM", EPERM},     {"EACCES", EACCES}, {"EINVAL", EINVAL}, {"EBUSY", EBUSY},
                             {"EXDEV", EXDEV},     {"EROFS", EROFS},   {"EFBIG", EFBIG},   {"EEXIST", EEXIST},
                             {"ENOENT", ENOENT}};
constexpr Named kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT},   {"SIGHUP", SIGHUP},
                              {"SIGQUIT", SIGQUIT}, {"SIGKILL", SIGKILL}, {"SIGUSR1", SIGUSR1}};

enum class Kind { none, error, signal, hold, holdAfter };

struct Fault {
    Function function;
    int call;  ///< the how-manieth call it answers, or 0 for every one
    Kind kind;
    int number;
    /// As the variable gives it. Of plain types only, so that no initialisation of this file's comes after its reading.
    const char* pText;
    std::size_t textSize;
};

// Read once as the library loads: a stop's handler may make these calls, and may neither allocate nor read the
// environment.
constexpr int kMostFaults = 32;
Fault gFaults[kMostFaults];
int gFaultCount = 0;
const char* gFired = nullptr;
std::atomic<int> gCalls[kFunctionCount];

void refuse(std::string_view fault) {
    constexpr std::string_view kStart = "write faults: cannot give ";
    ssize_t ignored = write(STDERR_FILENO, kStart.data(), kStart.size());
    ignored = write(STDERR_FILENO, fault.data(), fault.size());
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    _exit(125);
}

template <std::size_t n>
int numberOf(std::string_view name, const Named (&names)[n]) {
    for (const auto& [text, number] : names)
        if (name == text) return number;
    return 0;
}

Fault parse(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) refuse(text);
    std::string_view name = text.substr(0, equals);
    const std::string_view answer = text.substr(equals + 1);
    Fault fault{kFunctionCount, 0, Kind::none, 0, text.data(), text.size()};
    if (const std::size_t hash = name.find('#'); hash != std::string_view::npos) {
        const std::string_view digits = name.substr(hash + 1);
        if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string_view::npos)
            refuse(text);
        for (const char digit : digits) fault.call = fault.call * 10 + (digit - '0');
        if (fault.call == 0) refuse(text);
        name = name.substr(0, hash);
    }
    for (int function = 0; function < kFunctionCount; ++function)
        if (name == kFunctions[function]) fault.function = static_cast<Function>(function);
    if (answer == "hold") {
        fault.kind = Kind::hold;
    } else if (answer == "hold-after") {
        fault.kind = Kind::holdAfter;
    } else if ((fault.number = numberOf(answer, kErrors))) {
        fault.kind = Kind::error;
    } else if ((fault.number = numberOf(answer, kSignals))) {
        fault.kind = Kind::signal;
    }
    if (fault.function == kFunctionCount || fault.kind == Kind::none) refuse(text);
    return fault;
}

__attribute__((constructor)) void readFaults() {
    gFired = std::getenv("VORNIK_WRITE_FAULTS_FIRED");
    const char* pFaults = std::getenv("VORNIK_WRITE_FAULTS");
    for (std::string_view faults(pFaults ? pFaults : ""); !faults.empty();) {
        const std::size_t end = faults.find(' ');
        const std::string_view fault = faults.substr(0, end);
        faults.remove_prefix(end == std::string_view::npos ? faults.size() : end + 1);
        if (fault.empty()) continue;
        if (gFaultCount == kMostFaults) refuse(fault);
        gFaults[gFaultCount++] = parse(fault);
    }
}

void noteFired(const Fault& fault) {
    if (!gFired) return;
    const int fd = open(gFired, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t ignored = write(fd, fault.pText, fault.textSize);
    ignored = write(fd, "\n", 1);
    (void)ignored;
    close(fd);
}

/// Waits until the test takes away the file that says that the call is held.
void hold(Function function) {
    char path[32] = "held-";
    std::strncat(path, kFunctions[function], sizeof path - std::strlen(path) - 1);
    close(open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    const timespec pause{0, 1000000};
    while (access(path, F_OK) == 0) nanosleep(&pause, nullptr);
}

/// What comes once a call is made.
struct After {
    Function function;
    int signal = 0;  ///< to be sent
    bool bHold = false;
};

/// Counts the call, and gives what comes before it: a hold, or the error that it is to return instead, or 0. What
/// comes after it is left in `pAfter`.
int before(Function function, After* pAfter) {
    const int call = ++gCalls[function];
    const int saved = errno;
    int error = 0;
    *pAfter = After{function};
    for (int i = 0; i < gFaultCount; ++i) {
        const Fault& fault = gFaults[i];
        if (fault.function != function || (fault.call != 0 && fault.call != call)) continue;
        noteFired(fault);
        if (fault.kind == Kind::hold) hold(function);
        if (fault.kind == Kind::error && error == 0) error = fault.number;
        if (fault.kind == Kind::signal) pAfter->signal = fault.number;
        if (fault.kind == Kind::holdAfter) pAfter->bHold = true;
    }
    errno = saved;
    return error;
}

/// Holds or sends the signal as `before` left, keeping the call's errno.
template <typename Result>
Result after(Result result, const After& after) {
    const int saved = errno;
    if (after.bHold) hold(after.function);
    if (after.signal != 0) raise(after.signal);
    errno = saved;
    return result;
}

template <typename Real>
Real* next(const char* name) {
    return reinterpret_cast<Real*>(dlsym(RTLD_NEXT, name));
}

/// A call that answers an error with -1 and errno.
#define FAULTY(function, real, type, ...)                        \
    After then;                                                  \
    if (const int error = before(function, &then)) {             \
        errno = error;                                           \
        return -1;                                               \
    }                                                            \
    static const auto pReal = next<type>(real);                  \
    return after(pReal(__VA_ARGS__), then)

ssize_t faultyPwrite(int fd, const void* pBytes, size_t size, off_t offset) {
    FAULTY(kPwrite, "pwrite64", ssize_t(int, const void*, size_t, off_t), fd, pBytes, size, offset);
}

int faultyFallocate(int fd, int mode, off_t offset, off_t size) {
    FAULTY(kFallocate, "fallocate64", int(int, int, off_t, off_t), fd, mode, offset, size);
}

int faultyPosixFallocate(int fd, off_t offset, off_t size) {
    After then;
    // It gives its error as its result.
    if (const int error = before(kPosixFallocate, &then)) return error;
    static const auto pReal = next<int(int, off_t, off_t)>("posix_fallocate64");
    return after(pReal(fd, offset, size), then);
}

int faultyOpenat(int folder, const char* pPath, int flags, mode_t mode) {
    FAULTY((flags & O_TMPFILE) == O_TMPFILE ? kTmpfile : kOpenat, "openat64", int(int, const char*, int, ...), folder,
           pPath, flags, mode);
}

int faultyFtruncate(int fd, off_t size) {
    FAULTY(kFtruncate, "ftruncate64", int(int, off_t), fd, size);
}

/// The mode, which the caller passes only where the flags make a file.
mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int renameat(int fromFolder, const char* pFrom, int toFolder, const char* pTo) {
    FAULTY(kRenameat, "renameat", int(int, const char*, int, const char*), fromFolder, pFrom, toFolder, pTo);
}

int renameat2(int fromFolder, const char* pFrom, int toFolder, const char* pTo, unsigned flags) {
    FAULTY(kRenameat2, "renameat2", int(int, const char*, int, const char*, unsigned), fromFolder, pFrom, toFolder, pTo,
           flags);
}

int unlinkat(int folder, const char* pPath, int flags) {
    FAULTY(kUnlinkat, "unlinkat", int(int, const char*, int), folder, pPath, flags);
}

int linkat(int fromFolder, const char* pFrom, int toFolder, const char* pTo, int flags) {
    FAULTY(kLinkat, "linkat", int(int, const char*, int, const char*, int), fromFolder, pFrom, toFolder, pTo, flags);
}

int openat(int folder, const char* pPath, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return faultyOpenat(folder, pPath, flags, mode);
}
int openat64(int folder, const char* pPath, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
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
    return faultyPosixFallocate(fd, offset, size);
}
int posix_fallocate64(int fd, off_t offset, off_t size) {
    return faultyPosixFallocate(fd, offset, size);
}
int ftruncate(int fd, off_t size) {
    return faultyFtruncate(fd, size);
}
int ftruncate64(int fd, off_t size) {
    return faultyFtruncate(fd, size);
}

int fchown(int fd, uid_t owner, gid_t group) {
    FAULTY(kFchown, "fchown", int(int, uid_t, gid_t), fd, owner, group);
}

int fsync(int fd) {
    FAULTY(kFsync, "fsync", int(int), fd);
}
}
