// How an output reaches its place whole, where a plain write of it would be let through, leaving what a plain write
// leaves. The host makes its calls to the system for writing here and in the files that this one uses (Target.cpp,
// Road.cpp, Room.cpp, FileAttributes.cpp, Stops.cpp), and only there.

#include "OutputFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>

#include "FileAttributes.h"
#include "Printable.h"
#include "Road.h"
#include "Room.h"
#include "Stops.h"
#include "Target.h"

namespace Host {

namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

/// For calls whose failure changes nothing that follows.
void ignore(int) {}

/// Writes all the bytes, at an offset or else where the file stands; false, with errno set, if they do not go.
bool putAll(int fd, std::string_view bytes, std::int64_t offset) {
    while (!bytes.empty()) {
        const ssize_t n =
            offset < 0 ? ::write(fd, bytes.data(), bytes.size()) : pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        bytes.remove_prefix(n);
        if (offset >= 0) offset += n;
    }
    return true;
}

bool readAll(int fd, char* pBytes, std::size_t size, std::int64_t offset) {
    while (size > 0) {
        const ssize_t n = pread(fd, pBytes, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0 ? (errno = EIO, false) : false;
        pBytes += n;
        size -= n;
        offset += n;
    }
    return true;
}

bool isNoRoom(int reason) {
    return reason == ENOSPC || reason == EDQUOT;
}

/// What a folder that refuses a new file, or a disc without room for one, says.
bool refusesNewFile(int reason) {
    return reason == EACCES || reason == EPERM || reason == EROFS || isNoRoom(reason);
}

/// What an exchange of two names says where writing over the file may still work: a file system that cannot exchange,
/// a mount point, another file system, a folder whose sticky bit guards another user's file.
bool refusesExchange(int reason) {
    return reason == EINVAL || reason == ENOSYS || reason == EOPNOTSUPP || reason == EBUSY || reason == EXDEV ||
           reason == EPERM;
}

/// Where a draft of a free name is made without a name: the folder must hold such files, and the host must be able to
/// name one once it is whole.
bool canNameUnnamedFiles() {
    return access("/proc/self/fd", X_OK) == 0 || geteuid() == 0;
}

}  // namespace

class OutputFile::Writer {
public:
    Writer(const std::string& path, std::optional<std::uint64_t> size) : path_(path), size_(size) {
        if (path.empty()) throw std::runtime_error("an output needs a name");
        catchStops();
        // The destructor does not run for a constructor that throws.
        try {
            start();
        } catch (...) {
            dropDraft();
            throw;
        }
    }

    ~Writer() { dropDraft(); }

    void write(std::string_view bytes) {
        if (!bHeld_ && buffer_.size() + bytes.size() > kPieceBytes) {
            flush();
            // A road that turned in the flush holds this piece too, behind the bytes that it took back.
            if (!bHeld_ && bytes.size() >= kPieceBytes) return put(bytes);
        }
        buffer_.append(bytes);
    }

    void commit() {
        // A disc without room for two copies may show it only with the last bytes, and turn the road.
        if (road_ == Road::replace || road_ == Road::fresh) flush();
        switch (road_) {
            case Road::replace: return finishReplace();
            case Road::fresh: return finishFresh();
            case Road::inPlace: return finishInPlace();
            case Road::stream:
                flush();
                if (target_.file.closeNow() != 0) fail(errno);
        }
    }

private:
    [[noreturn]] void fail(int reason) const { failToWrite(path_, reason); }

    /// Takes the road that what was found so far gives.
    void choose() {
        const RoadChoice choice = chooseRoad(target_.findings);
        road_ = choice.road;
        why_ = choice.why;
    }

    void start() {
        target_ = findTarget(path_);
        for (;;) {
            choose();
            switch (road_) {
                case Road::stream:
                    if (isRegular(target_.file.get())) ignore(ftruncate(target_.file.get(), 0));
                    return;
                case Road::fresh:
                    if (startFresh()) return;
                    // Another program made a file of the name meanwhile.
                    target_ = findTarget(path_);
                    continue;
                case Road::replace:
                    if (makeDraft()) return;
                    continue;
                case Road::inPlace:
                    if (size_)
                        prepareInPlace(*size_);
                    else
                        bHeld_ = true;
                    return;
            }
        }
    }

    static bool isRegular(int fd) {
        struct stat status;
        return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    }

    /// Past the limit the system would end the host with SIGXFSZ; every road refuses alike before it does.
    void checkSizeLimit(std::uint64_t size) const {
        if (rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)
            fail(EFBIG);
    }

    /// Reserves the draft's room where the size is known. False where the disc has no room for it.
    bool reserveDraft() {
        if (!size_ || *size_ == 0) return true;
        checkSizeLimit(*size_);
        // There the road turns once the disc is found full.
        if (struct statfs system; fstatfs(draft_.get(), &system) == 0 && marksReservations(system)) return true;
        if (fallocate(draft_.get(), 0, 0, static_cast<off_t>(*size_)) == 0) return true;
        if (isNoRoom(errno)) return false;
        // Elsewhere the reservation is only a help: a file system may not know it.
        if (errno == EFBIG) fail(errno);
        return true;
    }

    /// Notes the draft's name, so that a failure or a stop removes it.
    void nameDraft(const char* name) {
        struct stat status;
        if (fstat(draft_.get(), &status) != 0) fail(errno);
        draftName_ = name;
        setDraft(target_.folder.get(), name, status);
    }

    void dropDraft() {
        if (!draftName_.empty()) {
            const StopsWait wait;
            removeDraft();
            draftName_.clear();
        }
        draft_ = {};
    }

    /// The draft of a free name, made as a plain create makes a file there, which gets the name once it is whole: a
    /// stop before that leaves nothing, and no one sees it half written. Where the folder cannot hold a file without a
    /// name, the name is made at once, and goes again unless the write ends well. False where another program made a
    /// file of that name meanwhile.
    bool startFresh() {
        if (size_) checkSizeLimit(*size_);
        const int folder = target_.folder.get();
        if (canNameUnnamedFiles()) {
            draft_ = Descriptor(openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
            if (!draft_ && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) fail(errno);
        }
        if (!draft_) {
            const StopsWait wait;
            draft_ = Descriptor(
                openat(folder, target_.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
            if (!draft_ && errno == EEXIST) return false;
            if (!draft_) fail(errno);
            nameDraft(target_.name.c_str());
        }
        if (!reserveDraft()) fail(errno);
        return true;
    }

    /// Makes the draft beside the old file, with its room and the old file's owners. False, with the finding noted,
    /// where the folder or the disc refuses it or the owners cannot be given.
    bool makeDraft() {
        std::random_device seed;
        std::mt19937 random(seed());
        // Another file of such a name may appear at any moment; only an exclusive create tells.
        constexpr int kAttempts = 64;
        for (int attempt = 0; attempt < kAttempts && !draft_; ++attempt) {
            char name[sizeof ".vornik-01234567"];
            std::snprintf(name, sizeof name, ".vornik-%08x", static_cast<unsigned>(random()));
            const StopsWait wait;
            // Only its owner may read it until it is whole, whatever the folder's default ACL gives.
            draft_ = Descriptor(openat(target_.folder.get(), name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (!draft_) {
                if (errno == EEXIST) continue;
                if (!refusesNewFile(errno)) fail(errno);
                target_.findings.bDraftRefused = true;
                return false;
            }
            nameDraft(name);
        }
        if (!draft_) fail(EEXIST);
        // A reservation without room shows it before anything is written.
        if (!reserveDraft()) {
            dropDraft();
            target_.findings.bDraftRefused = true;
            return false;
        }
        if (!giveOwners()) {
            dropDraft();
            target_.findings.bOwnersRefused = true;
            return false;
        }
        return true;
    }

    /// Gives the draft the old file's owner and group. False where the user may not give them or the system fails to.
    bool giveOwners() {
        struct stat status;
        if (fstat(draft_.get(), &status) != 0) return false;
        const uid_t owner = status.st_uid == target_.old->st_uid ? static_cast<uid_t>(-1) : target_.old->st_uid;
        const gid_t group = status.st_gid == target_.old->st_gid ? static_cast<gid_t>(-1) : target_.old->st_gid;
        return (owner == static_cast<uid_t>(-1) && group == static_cast<gid_t>(-1)) ||
               fchown(draft_.get(), owner, group) == 0;
    }

    /// Makes sure that `size` bytes fit before a byte of the old file changes, and keeps a stop waiting from then on
    /// until they are all in.
    void prepareInPlace(std::uint64_t size) {
        checkSizeLimit(size);
        lock();
        // Zeros past the old end change the file as much as the new bytes do.
        pStopsWait_ = std::make_unique<StopsWait>();
        const Room room = makeRoom(target_.file.get(), static_cast<std::uint64_t>(target_.old->st_size), size);
        if (room.bFits) return;
        if (room.reason != 0) fail(room.reason);
        throw std::runtime_error("cannot write " + path_ +
                                 ": the disc lacks room to keep the old file while the new one is written");
    }

    /// Another run writing over the same file meanwhile would leave parts of both. The lock goes as the file closes;
    /// a file system that keeps no locks is written as a plain write would write it.
    void lock() {
        int reason = 0;
        do reason = flock(target_.file.get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        while (reason == EINTR);
        if (reason != EWOULDBLOCK) return;
        // In one write, so that no other line comes between its parts.
        const std::string line = "vornik: " + printable(path_) + " is locked by another program; waiting for it\n";
        ignore(putAll(STDERR_FILENO, line, -1));
        while (flock(target_.file.get(), LOCK_EX) != 0 && errno == EINTR) {}
    }

    void flush() {
        const std::string bytes = std::exchange(buffer_, {});
        put(bytes);
    }

    void put(std::string_view bytes) {
        if (road_ == Road::stream) {
            if (!putAll(target_.file.get(), bytes, -1)) fail(errno);
            return;
        }
        checkSizeLimit(written_ + bytes.size());
        const int fd = road_ == Road::inPlace ? target_.file.get() : draft_.get();
        if (!putAll(fd, bytes, static_cast<std::int64_t>(written_))) {
            if (road_ != Road::replace || !isNoRoom(errno)) fail(errno);
            return holdWhatIsWritten(bytes);
        }
        written_ += bytes.size();
    }

    /// A disc that turns out to have no room for two copies: what the draft holds comes back to memory, and the rest
    /// joins it, to be written in place once all of it is known.
    void holdWhatIsWritten(std::string_view unwritten) {
        std::string held(written_, '\0');
        if (!readAll(draft_.get(), held.data(), held.size(), 0)) fail(errno);
        held.append(unwritten);
        dropDraft();
        buffer_ = std::move(held);
        written_ = 0;
        target_.findings.bDraftRefused = true;
        choose();
        bHeld_ = true;
    }

    /// Cuts the draft to what went in, as a reservation may have made it longer, and puts it on the disc.
    void settleDraft() {
        if (ftruncate(draft_.get(), static_cast<off_t>(written_)) != 0) fail(errno);
        if (fsync(draft_.get()) != 0) fail(errno);
    }

    void finishReplace() {
        if (ftruncate(draft_.get(), static_cast<off_t>(written_)) != 0) fail(errno);
        if (!giveAttributes(target_.file.get(), draft_.get(), *target_.old)) {
            target_.findings.bAttributesRefused = true;
            return copyInPlace();
        }
        settleDraft();
        const int folder = target_.folder.get();
        const char* pDraft = draftName_.c_str();
        const char* pName = target_.name.c_str();
        int refusal = 0;
        {
            const StopsWait wait;
            // The exchange tells what the name held as it took the draft: only the file that was opened is replaced.
            if (renameat2(folder, pDraft, folder, pName, RENAME_EXCHANGE) != 0) {
                refusal = errno;
            } else if (struct stat status; fstatat(folder, pDraft, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                                           status.st_dev == target_.old->st_dev &&
                                           status.st_ino == target_.old->st_ino) {
                ignore(unlinkat(folder, pDraft, 0));
                clearDraft();
                draftName_.clear();
            } else {
                // Another program moved the file away and put another in its place, which gets its name back; the
                // file that was opened is written where it now stands, as a plain write goes on writing it.
                if (renameat2(folder, pDraft, folder, pName, RENAME_EXCHANGE) != 0) fail(errno);
                target_.findings.bMoved = true;
            }
        }
        if (draftName_.empty()) {
            // The exchange is on the disc once the folder is; a folder that cannot be flushed is left to the system.
            ignore(fsync(folder));
            return;
        }
        if (refusal != 0) {
            if (!refusesExchange(refusal)) fail(refusal);
            target_.findings.bRenameRefused = true;
        }
        copyInPlace();
    }

    /// The draft is whole, but cannot take the old file's place: its bytes go over the old ones.
    void copyInPlace() {
        choose();
        if (road_ == Road::inPlace) prepareInPlace(written_);
        std::string piece(std::min<std::uint64_t>(kPieceBytes, written_), '\0');
        for (std::uint64_t offset = 0; offset < written_; offset += piece.size()) {
            piece.resize(std::min<std::uint64_t>(piece.size(), written_ - offset));
            if (!readAll(draft_.get(), piece.data(), piece.size(), offset)) fail(errno);
            const std::int64_t at = road_ == Road::inPlace ? static_cast<std::int64_t>(offset) : -1;
            if (!putAll(target_.file.get(), piece, at)) fail(errno);
        }
        if (road_ == Road::inPlace) return cutAndFlush();
        if (target_.file.closeNow() != 0) fail(errno);
    }

    void finishInPlace() {
        if (bHeld_) {
            bHeld_ = false;
            prepareInPlace(buffer_.size());
        }
        flush();
        cutAndFlush();
    }

    void finishFresh() {
        settleDraft();
        const int folder = target_.folder.get();
        if (!draftName_.empty()) {
            const StopsWait wait;
            clearDraft();
            draftName_.clear();
        } else if (!nameUnnamedDraft()) {
            // Another program gave the name a file meanwhile: the new bytes go over it as over any old file.
            const std::uint64_t written = written_;
            Descriptor draft = std::move(draft_);
            target_ = findTarget(path_);
            draft_ = std::move(draft);
            written_ = written;
            if (target_.findings.bFree) return finishFresh();
            target_.findings.bTaken = true;
            return copyInPlace();
        }
        ignore(fsync(folder));
    }

    /// Gives the whole draft its name. False where a file has the name already.
    bool nameUnnamedDraft() {
        char link[32];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", draft_.get());
        const int folder = target_.folder.get();
        const char* pName = target_.name.c_str();
        if (linkat(AT_FDCWD, link, folder, pName, AT_SYMLINK_FOLLOW) == 0) return true;
        // Without /proc, only a user who may look anywhere may name a file by its descriptor.
        if (errno == ENOENT && linkat(draft_.get(), "", folder, pName, AT_EMPTY_PATH) == 0) return true;
        if (errno != EEXIST) fail(errno);
        return false;
    }

    void cutAndFlush() {
        if (ftruncate(target_.file.get(), static_cast<off_t>(written_)) != 0) fail(errno);
        if (fsync(target_.file.get()) != 0) fail(errno);
    }

    std::string path_;
    std::optional<std::uint64_t> size_;
    Target target_;
    Road road_ = Road::stream;
    /// Why the road is the one taken, for a reader of the host in a debugger.
    const char* why_ = "";
    /// The draft: the file of the host's making that takes the target's place once it is whole, and goes otherwise.
    Descriptor draft_;
    /// The draft's name in the target's folder, where it has one.
    std::string draftName_;
    std::uint64_t written_ = 0;
    std::string buffer_;
    /// On the road in place, where the size was not known beforehand, every byte waits until commit.
    bool bHeld_ = false;
    std::unique_ptr<StopsWait> pStopsWait_;
};

OutputFile::OutputFile(const std::string& path, std::optional<std::uint64_t> size)
    : pWriter_(std::make_unique<Writer>(path, size)) {}

OutputFile::~OutputFile() = default;

void OutputFile::write(std::string_view bytes) {
    pWriter_->write(bytes);
}

void OutputFile::commit() {
    pWriter_->commit();
}

}  // namespace Host
