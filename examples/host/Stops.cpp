#include "Stops.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <utility>

namespace Host {

namespace {

/// The signals whose default action ends the host, and that may be caught, but for the host's own faults (SIGSEGV,
/// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS), whose handler would return to the fault. The real-time signals
/// join them.
constexpr int kStops[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
                          SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR};

// What a stop finds, on whichever thread it comes. The name and the file are set while no folder is, and the folder is
// set and cleared while stops wait, so that the handler sees a name only while it is the host's own file.
std::atomic<int> gOwnFolder{-1};
char gOwnName[NAME_MAX + 1];
dev_t gOwnDevice;
ino_t gOwnInode;
std::atomic<int> gWaits{0};
std::atomic<int> gWaitingStop{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may use no lock");

void removeOwnFileAndStop(int signal) {
    removeOwnFile();
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(signal, &byDefault, nullptr);
    // In the handler the signal is held, and ends the host once the handler returns; elsewhere, at once.
    raise(signal);
}

extern "C" void onStop(int signal) {
    // Noted first and looked at after: a step that ends between the two either finds the stop or has ended before
    // the look, which then acts on it. Whichever takes it from the note acts on it, once.
    gWaitingStop.store(signal);
    if (gWaits.load() == 0) {
        if (const int waiting = gWaitingStop.exchange(0)) removeOwnFileAndStop(waiting);
    }
}

void catchStop(int signal) {
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    // An ignored signal stays ignored: a write past the size limit then fails with a message.
    if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) return;
    struct sigaction action {};
    action.sa_handler = onStop;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

}  // namespace

void catchStops() {
    static bool bCaught = false;
    if (std::exchange(bCaught, true)) return;
    for (const int signal : kStops) catchStop(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) catchStop(signal);
}

void setOwnFile(int folder, const char* name, const struct stat& status) {
    gOwnFolder.store(-1);
    std::strncpy(gOwnName, name, sizeof gOwnName - 1);
    gOwnDevice = status.st_dev;
    gOwnInode = status.st_ino;
    gOwnFolder.store(folder);
}

void clearOwnFile() {
    gOwnFolder.store(-1);
}

void removeOwnFile() {
    const int folder = gOwnFolder.exchange(-1);
    struct stat status;
    if (folder >= 0 && fstatat(folder, gOwnName, &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_dev == gOwnDevice &&
        status.st_ino == gOwnInode)
        unlinkat(folder, gOwnName, 0);
}

StopsWait::StopsWait() {
    ++gWaits;
}

StopsWait::~StopsWait() {
    if (--gWaits == 0) {
        if (const int signal = gWaitingStop.exchange(0)) removeOwnFileAndStop(signal);
    }
}

}  // namespace Host
