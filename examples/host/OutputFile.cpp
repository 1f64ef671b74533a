// How an output reaches its place whole, where a plain write of it would be let through, leaving what a plain write
// leaves. The host makes its calls to the system for writing here and in the files that this one uses (Target.cpp,
// Draft.cpp, InPlace.cpp, Room.cpp, FileAttributes.cpp, Stops.cpp, SystemCalls.cpp), and only there. The writer below
// gathers the bytes into pieces and takes the road that `chooseRoad` gives, again whenever a step finds more; the draft
// and the write over an old file have files of their own.

#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <utility>

#include "Draft.h"
#include "FileAttributes.h"
#include "InPlace.h"
#include "Printable.h"
#include "Road.h"
#include "Stops.h"
#include "SystemCalls.h"
#include "Target.h"

namespace Host {

namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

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

/// What an open of a file without a name says where the folder cannot hold one.
bool refusesUnnamedFile(int reason) {
    return reason == EOPNOTSUPP || reason == EISDIR || reason == EINVAL;
}

/// Where a draft of a free name may be made without a name: the host must be able to name it once it is whole.
bool canNameUnnamedFiles() {
    return access("/proc/self/fd", X_OK) == 0 || geteuid() == 0;
}

bool isRegular(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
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
            draft_.drop();
            throw;
        }
    }

    void write(std::string_view bytes) {
        if (!bHeld_ && buffer_.size() + bytes.size() > kPieceBytes) {
            flush();
            // A road that turned in the flush holds this piece too, behind the bytes that it took back.
            if (!bHeld_ && bytes.size() >= kPieceBytes) return put(bytes);
        }
        buffer_.append(bytes);
    }

    void commit() {
        switch (road_) {
            case Road::stream:
                flush();
                if (target_.file.closeNow() != 0) fail(errno);
                return;
            case Road::fresh:
            case Road::freshNamed:
            case Road::replace:
                // A disc without room for two copies may show it only with the last bytes, and turn the road.
                flush();
                if (road_ == Road::inPlace) return finishInPlace();
                return road_ == Road::replace ? finishReplace() : finishFresh();
            case Road::inPlace: return finishInPlace();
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
        if (!canNameUnnamedFiles()) target_.findings.bUnnamedRefused = true;
        for (;;) {
            choose();
            switch (road_) {
                case Road::stream:
                    if (isRegular(target_.file.get())) ignore(ftruncate(target_.file.get(), 0));
                    return;
                case Road::fresh:
                    // Made as a plain create makes a file there, it gets the name once it is whole: a stop before
                    // that leaves nothing, and no one sees it half written.
                    if (!draft_.makeUnnamed(target_.folder.get())) {
                        if (!refusesUnnamedFile(errno)) fail(errno);
                        target_.findings.bUnnamedRefused = true;
                        continue;
                    }
                    if (const int reason = reserveDraft()) fail(reason);
                    return;
                case Road::freshNamed:
                    // With the mode that a plain create gives, under a name that no one looks for.
                    if (!draft_.makeNamed(target_.folder.get(), 0666)) fail(errno);
                    if (const int reason = reserveDraft()) fail(reason);
                    return;
                case Road::replace:
                    if (makeDraft()) return;
                    continue;
                case Road::inPlace:
                    if (size_)
                        inPlace_ = prepareInPlace(path_, target_, *size_);
                    else
                        bHeld_ = true;
                    return;
            }
        }
    }

    /// Reserves the draft's room where the size is known: 0, or the reason where the disc has no room for it.
    int reserveDraft() {
        if (!size_) return 0;
        checkSizeLimit(path_, *size_);
        const int reason = draft_.reserve(*size_);
        if (reason == EFBIG) fail(reason);
        return reason;
    }

    /// Makes the draft beside the old file, with the old file's owners and flags and its room. False, with the finding
    /// noted, where the folder or the disc refuses it or the owners or flags cannot be given.
    bool makeDraft() {
        // Only its owner may read it until it is whole, whatever the folder's default ACL gives.
        if (!draft_.makeNamed(target_.folder.get(), 0600)) {
            if (!refusesNewFile(errno)) fail(errno);
            target_.findings.bDraftRefused = true;
            return false;
        }
        bool* pRefused = nullptr;
        if (!giveOwners()) {
            pRefused = &target_.findings.bOwnersRefused;
        } else if (!giveFlags(target_.file.get(), draft_.fd())) {
            // Before a byte is in: some flags take only while the file is empty.
            pRefused = &target_.findings.bAttributesRefused;
        } else if (reserveDraft() != 0) {
            // A reservation without room shows it before anything is written.
            pRefused = &target_.findings.bDraftRefused;
        }
        if (!pRefused) return true;
        draft_.drop();
        *pRefused = true;
        return false;
    }

    /// Gives the draft the old file's owner and group. False where the user may not give them or the system fails to.
    bool giveOwners() {
        const struct stat& status = draft_.status();
        const uid_t owner = status.st_uid == target_.old->st_uid ? static_cast<uid_t>(-1) : target_.old->st_uid;
        const gid_t group = status.st_gid == target_.old->st_gid ? static_cast<gid_t>(-1) : target_.old->st_gid;
        return (owner == static_cast<uid_t>(-1) && group == static_cast<gid_t>(-1)) ||
               fchown(draft_.fd(), owner, group) == 0;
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
        checkSizeLimit(path_, written_ + bytes.size());
        const int fd = road_ == Road::inPlace ? target_.file.get() : draft_.fd();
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
        if (!readAll(draft_.fd(), held.data(), held.size(), 0)) fail(errno);
        held.append(unwritten);
        draft_.drop();
        buffer_ = std::move(held);
        written_ = 0;
        target_.findings.bDraftRefused = true;
        choose();
        bHeld_ = true;
    }

    void finishReplace() {
        if (!draft_.cut(written_)) fail(errno);
        if (!giveAttributes(target_.file.get(), draft_.fd(), *target_.old)) {
            target_.findings.bAttributesRefused = true;
            return copyInPlace();
        }
        if (fsync(draft_.fd()) != 0) fail(errno);
        if (!takePlace()) return copyInPlace();
        // The exchange is on the disc once the folder is; a folder that cannot be flushed is left to the system.
        ignore(fsync(target_.folder.get()));
    }

    /// Exchanges the names of the draft and the old file, and keeps the exchange unless it met what another program did
    /// before it: the old file moved away and another put in its place, the draft moved away and another put under its
    /// name, or another link to the old file. Then each name gets back what it held, and what was found is noted. What
    /// another program does after the exchange stays, as it would after a plain write, and the old file goes from the
    /// draft's name only where it is still there. True where the draft took the old file's place.
    bool takePlace() {
        // A link made before this is seen here, and one made up to the exchange on the old file after it.
        if (struct stat status; fstat(target_.file.get(), &status) != 0) {
            fail(errno);
        } else if (status.st_nlink != 1) {
            target_.findings.links = status.st_nlink;
            return false;
        }
        const int folder = target_.folder.get();
        const char* pDraft = draft_.name().c_str();
        const char* pName = target_.name.c_str();
        const std::string aside = randomName(".vornik-gone-");
        // Runs of the host exchange names in one folder one at a time, so that none takes another's whole file for
        // one that another program put in its place. The lock goes as the descriptor closes; a folder that the user
        // may not read goes without it.
        const Descriptor lock(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (lock) lockOrWait("the folder of " + printable(path_), lock.get());
        struct stat atName {}, atDraft {}, old {}, draft {};
        if (fstatat(folder, pName, &atName, AT_SYMLINK_NOFOLLOW) != 0 || !isSameFile(atName, *target_.old)) {
            target_.findings.bMoved = true;
            return false;
        }
        if (fstatat(folder, pDraft, &atDraft, AT_SYMLINK_NOFOLLOW) != 0 || !isSameFile(atDraft, draft_.status())) {
            target_.findings.bDraftTaken = true;
            draft_.forget();
            return false;
        }
        const StopsWait wait;
        if (renameat2(folder, pDraft, folder, pName, RENAME_EXCHANGE) != 0) {
            if (!refusesExchange(errno)) fail(errno);
            target_.findings.bRenameRefused = true;
            return false;
        }
        const bool bNameHeld = fstatat(folder, pName, &atName, AT_SYMLINK_NOFOLLOW) == 0;
        const bool bDraftNameHeld = fstatat(folder, pDraft, &atDraft, AT_SYMLINK_NOFOLLOW) == 0;
        const bool bDraftThere = bNameHeld && isSameFile(atName, draft_.status());
        const bool bOldThere = bDraftNameHeld && isSameFile(atDraft, *target_.old);
        if (fstat(target_.file.get(), &old) != 0 || fstat(draft_.fd(), &draft) != 0) fail(errno);
        // A file that the exchange put where it should not have come from a name that another program gave it before,
        // and the file that was moved away for it still has a name; one that replaced the file after the exchange
        // leaves that without one.
        const bool bOldMoved = bDraftThere && bDraftNameHeld && !bOldThere && old.st_nlink > 0;
        const bool bDraftMoved = !bDraftThere && bNameHeld && bOldThere && draft.st_nlink > 0;
        const bool bLinked = bDraftThere && bOldThere && old.st_nlink > 1;
        if (!bOldMoved && !bDraftMoved && !bLinked) {
            if (bOldThere) removeIfSame(folder, pDraft, aside.c_str(), *target_.old);
            draft_.forget();
            return true;
        }
        // The new bytes go into the file that was opened, where it now stands, as a plain write goes on writing it.
        if (renameat2(folder, pDraft, folder, pName, RENAME_EXCHANGE) != 0) fail(errno);
        if (bLinked) target_.findings.links = old.st_nlink;
        target_.findings.bMoved = bOldMoved;
        if (bDraftMoved) {
            // The draft's name holds the other program's file again, which is not the host's to remove.
            target_.findings.bDraftTaken = true;
            draft_.forget();
        }
        return false;
    }

    /// The draft is whole, but cannot take the target's place: its bytes go over the old ones, or into the file that
    /// another program gave a free name meanwhile.
    void copyInPlace() {
        choose();
        if (road_ != Road::inPlace) {
            copyOver(path_, draft_.fd(), target_.file.get(), written_, false, false);
            if (target_.file.closeNow() != 0) fail(errno);
            return;
        }
        // The draft's room counts as free: it goes as the bytes leave it.
        inPlace_ = prepareInPlace(path_, target_, written_, draft_.heldBytes());
        copyOver(path_, draft_.fd(), target_.file.get(), written_, true, inPlace_.bFreesDraft);
        cutAndFlush(path_, target_.file.get(), written_);
    }

    void finishInPlace() {
        if (bHeld_) {
            bHeld_ = false;
            inPlace_ = prepareInPlace(path_, target_, buffer_.size());
        }
        flush();
        cutAndFlush(path_, target_.file.get(), written_);
    }

    void finishFresh() {
        if (!draft_.settle(written_)) fail(errno);
        if (!draft_.giveName(target_.name.c_str())) {
            if (errno != EEXIST) fail(errno);
            // Another program gave the name a file meanwhile: the new bytes go over it as over any old file.
            target_ = findTakenName(std::move(target_), path_);
            if (target_.findings.bFree) return finishFresh();
            target_.findings.bTaken = true;
            return copyInPlace();
        }
        ignore(fsync(target_.folder.get()));
    }

    std::string path_;
    std::optional<std::uint64_t> size_;
    Target target_;
    Road road_ = Road::stream;
    /// Why the road is the one taken, for a reader of the host in a debugger.
    const char* why_ = "";
    Draft draft_;
    std::uint64_t written_ = 0;
    std::string buffer_;
    /// On the road in place, where the size was not known beforehand, every byte waits until commit.
    bool bHeld_ = false;
    InPlaceWrite inPlace_;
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
