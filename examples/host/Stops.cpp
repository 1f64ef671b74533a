#include "Stops.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "SystemCalls.h"

namespace Host {

namespace {

/// The signals whose default action ends the host, and that may be caught, but for the host's own faults (SIGSEGV,
/// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS), whose handler would return to the fault. The real-time signals
/// join them.
constexpr int kStops[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
                          SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR};

// What a stop finds, on whichever thread it comes. The names and the file are set while no folder is, and the folder is
// set and cleared while stops wait, so that the handler sees a name only while it names the draft.
std::atomic<int> gDraftFolder{-1};
char gDraftName[NAME_MAX + 1];
/// Where the draft's name is moved to be looked at, a name that no other program uses.
char gAsideName[sizeof ".vornik-gone-01234567"];
struct stat gDraft;
std::atomic<int> gWaits{0};
std::atomic<int> gWaitingStop{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may use no lock");

void removeDraftAndStop(int signal) {
    removeDraft();
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(signal, &byDefault, nullptr);
    // In the handler the signal is held, and ends the host once the handler returns; elsewhere, at once.
    raise(signal);
}

extern "C" void onStop(int signal) {
    // A handler that returns, while a step keeps the stop waiting, leaves the step its errno.
    const int reason = errno;
    // Noted first and looked at after: a step that ends between the two either finds the stop or has ended before
    // the look, which then acts on it. Whichever takes it from the note acts on it, once.
    gWaitingStop.store(signal);
    if (gWaits.load() == 0) {
        if (const int waiting = gWaitingStop.exchange(0)) removeDraftAndStop(waiting);
    }
    errno = reason;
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

void setDraft(int folder, const char* name, const struct stat& status) {
    gDraftFolder.store(-1);
    std::strncpy(gDraftName, name, sizeof gDraftName - 1);
    const std::string aside = randomName(".vornik-gone-");
    std::strncpy(gAsideName, aside.c_str(), sizeof gAsideName - 1);
    gDraft = status;
    gDraftFolder.store(folder);
}

void clearDraft() {
    gDraftFolder.store(-1);
}

void removeDraft() {
    if (const int folder = gDraftFolder.exchange(-1); folder >= 0) removeIfSame(folder, gDraftName, gAsideName, gDraft);
}

StopsWait::StopsWait() {
    ++gWaits;
}

StopsWait::~StopsWait() {
    if (--gWaits == 0) {
        if (const int signal = gWaitingStop.exchange(0)) removeDraftAndStop(signal);
    }
}

}  // namespace Host
