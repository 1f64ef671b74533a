#include "Draft.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "Room.h"
#include "Stops.h"
#include "SystemCalls.h"

namespace Host {

bool Draft::makeUnnamed(int folder) {
    folder_ = Descriptor(fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!folder_) return false;
    file_ = Descriptor(openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    return file_ && fstat(file_.get(), &status_) == 0;
}

bool Draft::makeNamed(int folder, mode_t mode) {
    folder_ = Descriptor(fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!folder_) return false;
    // Another file of such a name may appear at any moment; only an exclusive create tells.
    constexpr int kAttempts = 64;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string name = randomName(".vornik-");
        const StopsWait wait;
        file_ = Descriptor(openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode));
        if (file_) return note(name);
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

/// Notes the name, so that a failure or a stop removes it. Called while stops wait.
bool Draft::note(const std::string& name) {
    if (fstat(file_.get(), &status_) != 0) return false;
    name_ = name;
    setDraft(folder_.get(), name_.c_str(), status_);
    return true;
}

int Draft::reserve(std::uint64_t size) {
    if (size == 0) return 0;
    // There a reservation marks the file, and the road turns once the disc is found full.
    if (struct statfs system; fstatfs(file_.get(), &system) == 0 && marksReservations(system)) return 0;
    if (fallocate(file_.get(), 0, 0, static_cast<off_t>(size)) == 0) return 0;
    return isNoRoom(errno) || errno == EFBIG ? errno : 0;
}

bool Draft::cut(std::uint64_t size) {
    return ftruncate(file_.get(), static_cast<off_t>(size)) == 0;
}

bool Draft::settle(std::uint64_t size) {
    return cut(size) && fsync(file_.get()) == 0;
}

bool Draft::giveName(const char* name) {
    // Linked through its descriptor, the name gets the draft itself, whatever another program has put under the
    // draft's own name meanwhile; that name then goes only where it still names the draft.
    if (linkat(AT_FDCWD, descriptorPath(file_.get()).text, folder_.get(), name, AT_SYMLINK_FOLLOW) == 0 ||
        // Without /proc, only a user who may look anywhere may name a file by its descriptor.
        (errno == ENOENT && linkat(file_.get(), "", folder_.get(), name, AT_EMPTY_PATH) == 0)) {
        drop();
        return true;
    }
    if (!hasName() || errno == EEXIST) return false;
    // A disc without links, or a user who may not name a file by its descriptor: the draft's own name moves. What it
    // moved is what that name held at that moment, which goes back where another program had put it there.
    const StopsWait wait;
    if (!renameAlone(folder_.get(), name_.c_str(), name)) return false;
    if (struct stat status;
        fstatat(folder_.get(), name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !isSameFile(status, status_)) {
        ignore(renameAlone(folder_.get(), name, name_.c_str()));
        forget();
        errno = ENOENT;
        return false;
    }
    forget();
    return true;
}

void Draft::forget() {
    clearDraft();
    name_.clear();
}

void Draft::drop() {
    if (hasName()) {
        const StopsWait wait;
        removeDraft();
        name_.clear();
    }
    file_ = {};
    folder_ = {};
}

std::uint64_t Draft::heldBytes() const {
    struct stat status {};
    return fstat(file_.get(), &status) == 0 ? static_cast<std::uint64_t>(status.st_blocks) * 512 : 0;
}

}  // namespace Host
