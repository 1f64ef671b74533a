// How an output reaches its place whole, where a plain write of it would be let through, leaving what a plain write
// leaves. The host makes its calls to the system for writing here, in FileAttributes.cpp and in Stops.cpp, and only
// there.

#include "OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "FileAttributes.h"
#include "Printable.h"
#include "Stops.h"

namespace Host {

namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

/// Any reason that a rename gives for not replacing what is there, where writing over it may still work: a mount
/// point, another file system, a folder whose sticky bit guards another user's file.
constexpr int kRenameRefusals[] = {EBUSY, EXDEV, EPERM};
/// What a reservation says when the bytes would not fit.
constexpr int kNoRoom[] = {ENOSPC, EDQUOT, EFBIG};
/// What a folder that refuses a new file, or a disc without room for one, says.
constexpr int kNoNewFile[] = {EACCES, EPERM, EROFS, ENOSPC, EDQUOT};

/// For calls whose failure changes nothing that follows.
void ignore(int) {}

bool isAmong(int reason, std::span<const int> reasons) {
    return std::find(reasons.begin(), reasons.end(), reason) != reasons.end();
}

/// A folder and a name in it.
struct Place {
    std::string folder;
    std::string name;
};

Place split(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {".", std::string(path)};
    return {slash == 0 ? "/" : std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

bool isSameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

/// Whether the host holds the file open on a descriptor besides `except`, as its standard output may be: a new file in
/// its place would leave that descriptor writing into one that has no name.
bool isHeldOpen(int except, const struct stat& file) {
    const std::unique_ptr<DIR, int (*)(DIR*)> pListing(opendir("/proc/self/fd"), closedir);
    if (!pListing) return false;
    while (const dirent* pEntry = readdir(pListing.get())) {
        const char* pName = pEntry->d_name;
        const char* pEnd = pName + std::strlen(pName);
        int fd = -1;
        if (const auto [pStop, error] = std::from_chars(pName, pEnd, fd); error != std::errc() || pStop != pEnd)
            continue;
        struct stat status;
        if (fd != except && fd != dirfd(pListing.get()) && fstat(fd, &status) == 0 && isSameFile(status, file))
            return true;
    }
    return false;
}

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

}  // namespace

class OutputFile::Writer {
public:
    Writer(const std::string& path, std::optional<std::uint64_t> size) : path_(path), size_(size) {
        if (path.empty()) throw std::runtime_error("an output needs a name");
        // The destructor does not run for a constructor that throws.
        try {
            open();
        } catch (...) {
            dropOwnFile();
            throw;
        }
    }

    ~Writer() { dropOwnFile(); }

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
        if (road_ == Road::replace) flush();
        switch (road_) {
            case Road::replace: return finishNewFile();
            case Road::fresh: return finishFresh();
            case Road::inPlace: return finishInPlace();
            case Road::stream:
                flush();
                if (target_.closeNow() != 0) fail(errno);
        }
    }

private:
    enum class Road {
        replace,  ///< into a new file beside the target, which is renamed over it at the end
        fresh,    ///< into a file that the open made, which goes again unless the write ends well
        inPlace,  ///< over the old file, once the new bytes are sure to fit
        stream,   ///< a device, a pipe and the like, as the bytes come
    };

    [[noreturn]] void fail(int reason) const {
        throw std::runtime_error("cannot write " + path_ + ": " + std::generic_category().message(reason));
    }

    /// Opens the target as a plain write opens it, so that the system's rights and protections apply as they do to
    /// that, and chooses the road by what the open gave.
    void open() {
        catchStops();
        int reason = 0;
        {
            const StopsWait wait;
            target_ = Descriptor(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
            reason = target_ ? 0 : errno;
            if (target_) ownTarget();
        }
        bool bCreated = reason == 0;
        if (!bCreated) {
            if (reason != EEXIST) fail(reason);
            // A link that names no file yet: the open below makes the file that it names.
            bool bDangling = false;
            if (const Descriptor probe(::open(path_.c_str(), O_PATH | O_CLOEXEC)); !probe) {
                if (errno != ENOENT) fail(errno);
                bDangling = true;
            }
            // Only a file that it makes keeps a stop waiting: the open of a pipe waits for a reader.
            std::optional<StopsWait> wait;
            if (bDangling) wait.emplace();
            target_ = Descriptor(::open(path_.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666));
            if (!target_) fail(errno);
            bCreated = bDangling;
            if (bCreated) ownTarget();
        }

        struct stat status;
        if (fstat(target_.get(), &status) != 0) fail(errno);
        // A device, a pipe, and the files that the kernel makes up in /proc and /sys are written as the bytes come.
        if (struct statfs system;
            !S_ISREG(status.st_mode) || (fstatfs(target_.get(), &system) == 0 &&
                                         (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC))) {
            road_ = Road::stream;
            if (S_ISREG(status.st_mode)) ignore(ftruncate(target_.get(), 0));
            return;
        }
        if (bCreated) return writeFresh();
        old_ = status;
        if (status.st_nlink == 1 && !isHeldOpen(target_.get(), status) && locate(status) &&
            !isAppendOnly(folder_.get()) && makeNewFile() && giveOwners())
            return;
        writeInPlace();
    }

    /// Finds a folder that holds the target under a name, from the name that the system gives the open file, or else
    /// from the path as given. False where neither holds it, as a file of a path longer than the system names.
    bool locate(const struct stat& target) {
        char link[32];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", target_.get());
        std::string text(PATH_MAX, '\0');
        const ssize_t n = readlink(link, text.data(), text.size());
        text.resize(std::max<ssize_t>(n, 0));
        for (const std::string& path : {text, path_}) {
            if (path.empty() || path.size() == PATH_MAX) continue;
            auto [folder, name] = split(path);
            // A folder that may not be read serves as well, but cannot be flushed.
            Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!fd) fd = Descriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            struct stat status;
            if (!fd || fstatat(fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                !isSameFile(status, target))
                continue;
            folder_ = std::move(fd);
            name_ = std::move(name);
            return true;
        }
        return false;
    }

    /// Notes the name that the open made, so that a failure or a stop removes it.
    void ownTarget() {
        struct stat status;
        if (fstat(target_.get(), &status) == 0 && S_ISREG(status.st_mode) && locate(status)) own(name_, status);
    }

    void own(const std::string& name, const struct stat& status) {
        ownName_ = name;
        setOwnFile(folder_.get(), name.c_str(), status);
    }

    /// The file stays; a stop now leaves it as it is.
    void disown() {
        const StopsWait wait;
        clearOwnFile();
        ownName_.clear();
    }

    void dropOwnFile() {
        if (ownName_.empty()) return;
        const StopsWait wait;
        removeOwnFile();
        ownName_.clear();
    }

    /// A file of the open's own making, as a plain create makes it, written as the bytes come.
    void writeFresh() {
        road_ = Road::fresh;
        if (size_ && *size_ > 0) {
            checkSizeLimit(*size_);
            // Elsewhere the reservation is only a help: a file system may not know it.
            if (fallocate(target_.get(), 0, 0, static_cast<off_t>(*size_)) != 0 && isAmong(errno, kNoRoom)) fail(errno);
        }
    }

    /// Makes the new file, and reserves its room where its size is known. False where the folder or the disc refuses
    /// it, and the old file is to be written over.
    bool makeNewFile() {
        std::random_device seed;
        std::mt19937 random(seed());
        // Another file of such a name may appear at any moment; only an exclusive create tells.
        constexpr int kAttempts = 64;
        for (int attempt = 0; attempt < kAttempts && !newFile_; ++attempt) {
            char name[sizeof ".vornik-01234567"];
            std::snprintf(name, sizeof name, ".vornik-%08x", static_cast<unsigned>(random()));
            const StopsWait wait;
            // Only its owner may read it until it is whole, whatever the folder's default ACL gives.
            newFile_ = Descriptor(openat(folder_.get(), name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (!newFile_) {
                if (errno == EEXIST) continue;
                if (isAmong(errno, kNoNewFile)) return false;
                fail(errno);
            }
            struct stat status;
            if (fstat(newFile_.get(), &status) != 0) fail(errno);
            own(name, status);
        }
        if (!newFile_) fail(EEXIST);
        road_ = Road::replace;

        // A reservation without room shows it before anything is written.
        if (size_ && *size_ > 0) {
            checkSizeLimit(*size_);
            if (fallocate(newFile_.get(), 0, 0, static_cast<off_t>(*size_)) != 0) {
                if (errno == ENOSPC || errno == EDQUOT) {
                    dropOwnFile();
                    newFile_ = {};
                    return false;
                }
                if (isAmong(errno, kNoRoom)) fail(errno);
            }
        }
        return true;
    }

    /// Gives the new file the old one's owner and group. False, with the new file gone, where the user may not give
    /// them or the system fails to.
    bool giveOwners() {
        struct stat status;
        if (fstat(newFile_.get(), &status) == 0) {
            const uid_t owner = status.st_uid == old_->st_uid ? static_cast<uid_t>(-1) : old_->st_uid;
            const gid_t group = status.st_gid == old_->st_gid ? static_cast<gid_t>(-1) : old_->st_gid;
            if (owner == static_cast<uid_t>(-1) && group == static_cast<gid_t>(-1)) return true;
            if (fchown(newFile_.get(), owner, group) == 0) return true;
        }
        dropOwnFile();
        newFile_ = {};
        return false;
    }

    /// Takes the road in place: at once where the size is known, else once all of the bytes are held.
    void writeInPlace() {
        road_ = Road::inPlace;
        if (size_)
            prepareInPlace(*size_);
        else
            bHeld_ = true;
    }

    /// Past the limit the system would end the host with SIGXFSZ; every road refuses alike before it does.
    void checkSizeLimit(std::uint64_t size) const {
        if (rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)
            fail(EFBIG);
    }

    /// Makes sure that `size` bytes fit before a byte of the old file changes, and keeps a stop waiting from then on
    /// until they are all in.
    void prepareInPlace(std::uint64_t size) {
        checkSizeLimit(size);
        lock();
        // Zeros past the old end change the file as much as the new bytes do.
        pStopsWait_ = std::make_unique<StopsWait>();
        const auto oldSize = static_cast<std::uint64_t>(old_->st_size);
        // Only what the new bytes cover: the rest of the old file is cut, and a sparse one may be longer than the
        // disc could ever hold.
        if (size > 0 && fallocate(target_.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
            if (isAmong(errno, kNoRoom)) fail(errno);
            // A file system that cannot reserve gets zeros past the old end, which go again if they do not fit.
            if (size > oldSize) {
                if (const int reason = posix_fallocate(target_.get(), oldSize, size - oldSize); reason != 0) {
                    ignore(ftruncate(target_.get(), oldSize));
                    fail(reason);
                }
            }
        }
    }

    /// Another run writing over the same file meanwhile would leave parts of both. The lock goes as the file closes;
    /// a file system that keeps no locks is written as a plain write would write it.
    void lock() {
        int reason = 0;
        do reason = flock(target_.get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        while (reason == EINTR);
        if (reason != EWOULDBLOCK) return;
        std::cerr << "vornik: " << printable(path_) << " is locked by another program; waiting for it\n";
        while (flock(target_.get(), LOCK_EX) != 0 && errno == EINTR) {}
    }

    void flush() {
        const std::string bytes = std::exchange(buffer_, {});
        put(bytes);
    }

    void put(std::string_view bytes) {
        if (road_ == Road::stream) {
            if (!putAll(target_.get(), bytes, -1)) fail(errno);
            return;
        }
        checkSizeLimit(written_ + bytes.size());
        const int fd = road_ == Road::replace ? newFile_.get() : target_.get();
        if (!putAll(fd, bytes, static_cast<std::int64_t>(written_))) {
            if (road_ != Road::replace || (errno != ENOSPC && errno != EDQUOT)) fail(errno);
            return holdWhatIsWritten(bytes);
        }
        written_ += bytes.size();
    }

    /// A disc that turns out to have no room for two copies: what the new file holds comes back to memory, and the
    /// rest joins it, to be written in place once all of it is known.
    void holdWhatIsWritten(std::string_view unwritten) {
        std::string held(written_, '\0');
        if (!readAll(newFile_.get(), held.data(), held.size(), 0)) fail(errno);
        held.append(unwritten);
        dropOwnFile();
        newFile_ = {};
        buffer_ = std::move(held);
        written_ = 0;
        road_ = Road::inPlace;
        bHeld_ = true;
    }

    void finishNewFile() {
        // A reservation may have made the file longer than what went in.
        if (ftruncate(newFile_.get(), static_cast<off_t>(written_)) != 0) fail(errno);
        if (!giveAttributes(target_.get(), newFile_.get(), *old_)) return copyInPlace();
        if (fsync(newFile_.get()) != 0) fail(errno);

        int refusal = 0;
        {
            const StopsWait wait;
            if (renameat(folder_.get(), ownName_.c_str(), folder_.get(), name_.c_str()) == 0) {
                clearOwnFile();
                ownName_.clear();
            } else {
                refusal = errno;
            }
        }
        if (refusal == 0) {
            // The rename is on the disc once the folder is; a folder that cannot be flushed is left to the system.
            ignore(fsync(folder_.get()));
            return;
        }
        if (!isAmong(refusal, kRenameRefusals)) fail(refusal);
        copyInPlace();
    }

    /// The new file is whole, but cannot take the old one's place: its bytes go over the old ones.
    void copyInPlace() {
        road_ = Road::inPlace;
        prepareInPlace(written_);
        std::string piece(std::min<std::uint64_t>(kPieceBytes, written_), '\0');
        for (std::uint64_t offset = 0; offset < written_; offset += piece.size()) {
            piece.resize(std::min<std::uint64_t>(piece.size(), written_ - offset));
            if (!readAll(newFile_.get(), piece.data(), piece.size(), offset)) fail(errno);
            if (!putAll(target_.get(), piece, offset)) fail(errno);
        }
        cutAndFlush();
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
        flush();
        cutAndFlush();
        if (folder_) ignore(fsync(folder_.get()));
        disown();
    }

    void cutAndFlush() {
        if (ftruncate(target_.get(), static_cast<off_t>(written_)) != 0) fail(errno);
        if (fsync(target_.get()) != 0) fail(errno);
    }

    std::string path_;
    std::optional<std::uint64_t> size_;
    Road road_ = Road::stream;
    /// The file that the path names, open for writing.
    Descriptor target_;
    std::optional<struct stat> old_;
    /// The folder that holds the target, and its name there.
    Descriptor folder_;
    std::string name_;
    Descriptor newFile_;
    /// The name in `folder_` of a file of the host's making, which goes unless the write ends well.
    std::string ownName_;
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
