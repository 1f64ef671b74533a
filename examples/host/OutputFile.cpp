// How an output reaches its place whole. The host makes its calls to the system for writing here, and only here.

#include "OutputFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace Host {

namespace {

/// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

/// The signals that end the host by default and that may come while a new file exists: those that a user sends, a
/// closed pipe and the size limit.
constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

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

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    /// Closes now, for the one error that a file system may keep until then.
    int closeNow() { return close(std::exchange(fd_, -1)); }

private:
    int fd_ = -1;
};

// What a stop finds, on whichever thread it comes. The name is set while no folder is, and the folder is set and
// cleared while stops wait, so that the handler sees a name only while it is the host's own file.
std::atomic<int> gNewFileFolder{-1};
char gNewFileName[32];
std::atomic<int> gWaits{0};
std::atomic<int> gWaitingStop{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may use no lock");

void removeNewFileAndStop(int signal) {
    if (const int folder = gNewFileFolder.exchange(-1); folder >= 0) unlinkat(folder, gNewFileName, 0);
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
        if (const int waiting = gWaitingStop.exchange(0)) removeNewFileAndStop(waiting);
    }
}

void catchStops() {
    static bool bCaught = false;
    if (std::exchange(bCaught, true)) return;
    for (const int signal : kStops) {
        struct sigaction old {};
        sigaction(signal, nullptr, &old);
        // An ignored signal stays ignored: a write past the size limit then fails with a message.
        if (old.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = onStop;
        action.sa_flags = SA_RESTART;
        sigfillset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

/// Keeps a stop from cutting short what is done in its lifetime; one that comes meanwhile takes effect as it ends.
/// Masks would not do: a stop goes to any thread that does not mask it, such as a driver's.
class StopsWait {
public:
    StopsWait() { ++gWaits; }
    ~StopsWait() {
        if (--gWaits == 0) {
            if (const int signal = gWaitingStop.exchange(0)) removeNewFileAndStop(signal);
        }
    }

    StopsWait(const StopsWait&) = delete;
    StopsWait& operator=(const StopsWait&) = delete;
};

/// A folder and a name in it. The folder is opened so that the name stays short however long the path.
struct Place {
    std::string folder;
    std::string name;
};

Place split(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {".", std::string(path)};
    return {slash == 0 ? "/" : std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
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
        if (path.back() == '/') fail(EISDIR);
        // The destructor does not run for a constructor that throws.
        try {
            find();
        } catch (...) {
            dropNewFile();
            throw;
        }
    }

    ~Writer() { dropNewFile(); }

    void write(std::string_view bytes) {
        if (!bHeld_ && buffer_.size() + bytes.size() > kPieceBytes) {
            flush();
            if (bytes.size() >= kPieceBytes) return put(bytes);
        }
        buffer_.append(bytes);
    }

    void commit() {
        // A disc without room for two copies may show it only with the last bytes, and turn the road.
        if (road_ == Road::replace) flush();
        switch (road_) {
            case Road::replace: return finishNewFile();
            case Road::inPlace: return finishInPlace();
            case Road::stream:
                flush();
                if (file_.closeNow() != 0) fail(errno);
        }
    }

private:
    enum class Road {
        replace,  ///< into a new file beside the target, which is renamed over it at the end
        inPlace,  ///< over the old file, once the new bytes are sure to fit
        stream,   ///< a device, a pipe and the like, as the bytes come
    };

    [[noreturn]] void fail(int reason) const {
        throw std::runtime_error("cannot write " + path_ + ": " + std::generic_category().message(reason));
    }

    Descriptor openFolder(int base, const std::string& folder) const {
        // A folder that may not be read serves as well, but cannot be flushed.
        int fd = openat(base, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) fd = openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) fail(errno);
        return Descriptor(fd);
    }

    /// Follows links to the file that they name, and chooses the road.
    void find() {
        auto [folder, name] = split(path_);
        folder_ = openFolder(AT_FDCWD, folder);
        name_ = std::move(name);
        struct stat status;
        for (int nLinks = 0;; ++nLinks) {
            // The kernel's links to open files, such as /dev/stdout, name no file that may be replaced.
            if (struct statfs system; fstatfs(folder_.get(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC)
                return openStream(AT_FDCWD, path_, O_CREAT | O_TRUNC);
            if (fstatat(folder_.get(), name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) fail(errno);
                // A new name: a plain create would make it, in the folder of the last link.
                makeNewFile();
                return;
            }
            if (!S_ISLNK(status.st_mode)) break;
            if (nLinks == kMaxLinks) fail(ELOOP);
            const std::string text = readLink();
            if (text.back() == '/') fail(EISDIR);
            auto [linkFolder, linkName] = split(text);
            folder_ = openFolder(text.front() == '/' ? AT_FDCWD : folder_.get(), linkFolder);
            name_ = std::move(linkName);
        }
        if (!S_ISREG(status.st_mode)) return openStream(folder_.get(), name_, O_TRUNC);

        // Opened as a plain write would open it, so that what it refuses is refused, and left as it was.
        oldFile_ = Descriptor(openat(folder_.get(), name_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!oldFile_ || fstat(oldFile_.get(), &status) != 0) fail(errno);
        old_ = status;
        if (status.st_nlink == 1 && makeNewFile()) return;
        writeInPlace();
    }

    std::string readLink() const {
        std::string text(PATH_MAX, '\0');
        const ssize_t n = readlinkat(folder_.get(), name_.c_str(), text.data(), text.size());
        if (n < 0) fail(errno);
        if (n == 0 || static_cast<std::size_t>(n) == text.size()) fail(ENAMETOOLONG);
        text.resize(n);
        return text;
    }

    void openStream(int folder, const std::string& name, int flags) {
        road_ = Road::stream;
        file_ = Descriptor(openat(folder, name.c_str(), O_WRONLY | O_CLOEXEC | flags, 0666));
        if (!file_) fail(errno);
    }

    /// Makes the new file, and reserves its room where its size is known. False, with errno set, where the folder or
    /// the disc refuses it and there is an old file to write over.
    bool makeNewFile() {
        catchStops();
        std::random_device seed;
        std::mt19937 random(seed());
        // Another file of such a name may appear at any moment; only an exclusive create tells.
        constexpr int kAttempts = 64;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            char name[sizeof gNewFileName];
            std::snprintf(name, sizeof name, ".vornik-%08x", static_cast<unsigned>(random()));
            int reason = 0;
            {
                const StopsWait wait;
                std::memcpy(gNewFileName, name, sizeof name);
                file_ = Descriptor(openat(folder_.get(), name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
                if (file_) {
                    newName_ = name;
                    gNewFileFolder.store(folder_.get());
                } else {
                    reason = errno;
                }
            }
            if (file_) break;
            if (reason == EEXIST) continue;
            if (!old_ || !isAmong(reason, kNoNewFile)) fail(reason);
            errno = reason;
            return false;
        }
        if (!file_) fail(EEXIST);
        road_ = Road::replace;

        // A reservation past the size limit fails as a write would, and one without room shows it before anything.
        if (size_ && *size_ > 0 && fallocate(file_.get(), 0, 0, static_cast<off_t>(*size_)) != 0) {
            if (old_ && (errno == ENOSPC || errno == EDQUOT)) {
                dropNewFile();
                errno = ENOSPC;
                return false;
            }
            // Elsewhere the reservation is only a help: a file system may not know it.
            if (isAmong(errno, kNoRoom)) fail(errno);
        }
        return true;
    }

    void dropNewFile() {
        if (newName_.empty()) return;
        const StopsWait wait;
        unlinkat(folder_.get(), newName_.c_str(), 0);
        gNewFileFolder.store(-1);
        newName_.clear();
        file_ = {};
    }

    /// Takes the road in place: at once where the size is known, else once all of the bytes are held.
    void writeInPlace() {
        road_ = Road::inPlace;
        if (size_)
            prepareInPlace(*size_);
        else
            bHeld_ = true;
    }

    /// Makes sure that `size` bytes fit before a byte of the old file changes, and keeps a stop waiting until they are
    /// all in.
    void prepareInPlace(std::uint64_t size) {
        // Another run writing over the same file meanwhile would leave parts of both. The lock goes as the file closes;
        // a file system that keeps no locks is written as a plain write would write it.
        while (flock(oldFile_.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
        if (rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)
            fail(EFBIG);
        const auto oldSize = static_cast<std::uint64_t>(old_->st_size);
        // Only what the new bytes cover: the rest of the old file is cut, and a sparse one may be longer than the
        // disc could ever hold.
        if (size > 0 && fallocate(oldFile_.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
            if (isAmong(errno, kNoRoom)) fail(errno);
            // A file system that cannot reserve gets zeros past the old end, which go again if they do not fit.
            if (size > oldSize) {
                if (const int reason = posix_fallocate(oldFile_.get(), oldSize, size - oldSize); reason != 0) {
                    ignore(ftruncate(oldFile_.get(), oldSize));
                    fail(reason);
                }
            }
        }
        catchStops();
        pStopsWait_ = std::make_unique<StopsWait>();
    }

    void flush() {
        const std::string bytes = std::exchange(buffer_, {});
        put(bytes);
    }

    void put(std::string_view bytes) {
        switch (road_) {
            case Road::replace:
                if (putAll(file_.get(), bytes, written_)) break;
                if (!old_ || (errno != ENOSPC && errno != EDQUOT)) fail(errno);
                return holdWhatIsWritten(bytes);
            case Road::inPlace:
                if (!putAll(oldFile_.get(), bytes, written_)) fail(errno);
                break;
            case Road::stream:
                if (!putAll(file_.get(), bytes, -1)) fail(errno);
                break;
        }
        written_ += bytes.size();
    }

    /// A disc that turns out to have no room for two copies: what the new file holds comes back to memory, and the
    /// rest joins it, to be written in place once all of it is known.
    void holdWhatIsWritten(std::string_view unwritten) {
        std::string held(written_, '\0');
        if (!readAll(file_.get(), held.data(), held.size(), 0)) fail(errno);
        held.append(unwritten);
        dropNewFile();
        buffer_ = std::move(held);
        written_ = 0;
        road_ = Road::inPlace;
        bHeld_ = true;
    }

    void finishNewFile() {
        // A reservation may have made the file longer than what went in.
        if (ftruncate(file_.get(), static_cast<off_t>(written_)) != 0) fail(errno);
        if (old_) {
            // Root may give it the old owner; a user may keep a group that he belongs to. Chown clears the set-user
            // and set-group bits, so the mode comes after.
            if (fchown(file_.get(), old_->st_uid, old_->st_gid) != 0) ignore(fchown(file_.get(), -1, old_->st_gid));
            if (fchmod(file_.get(), old_->st_mode & 07777) != 0) fail(errno);
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            if (fchmod(file_.get(), 0666 & ~mask) != 0) fail(errno);
        }
        if (fsync(file_.get()) != 0) fail(errno);

        int refusal = 0;
        {
            const StopsWait wait;
            if (renameat(folder_.get(), newName_.c_str(), folder_.get(), name_.c_str()) == 0) {
                gNewFileFolder.store(-1);
                newName_.clear();
            } else {
                refusal = errno;
            }
        }
        if (refusal == 0) {
            // The rename is on the disc once the folder is; a folder that cannot be flushed is left to the system.
            ignore(fsync(folder_.get()));
            return;
        }
        if (!old_ || !isAmong(refusal, kRenameRefusals)) fail(refusal);
        copyInPlace();
    }

    /// The new file is whole, but cannot take the old one's place: its bytes go over the old ones.
    void copyInPlace() {
        road_ = Road::inPlace;
        prepareInPlace(written_);
        std::string piece(std::min<std::uint64_t>(kPieceBytes, written_), '\0');
        for (std::uint64_t offset = 0; offset < written_; offset += piece.size()) {
            piece.resize(std::min<std::uint64_t>(piece.size(), written_ - offset));
            if (!readAll(file_.get(), piece.data(), piece.size(), offset)) fail(errno);
            if (!putAll(oldFile_.get(), piece, offset)) fail(errno);
        }
        cutAndFlushInPlace();
    }

    void finishInPlace() {
        if (bHeld_) {
            bHeld_ = false;
            prepareInPlace(buffer_.size());
        }
        flush();
        cutAndFlushInPlace();
    }

    void cutAndFlushInPlace() {
        if (ftruncate(oldFile_.get(), static_cast<off_t>(written_)) != 0) fail(errno);
        if (fsync(oldFile_.get()) != 0) fail(errno);
    }

    std::string path_;
    std::optional<std::uint64_t> size_;
    Road road_ = Road::stream;
    Descriptor folder_;
    std::string name_;
    std::optional<struct stat> old_;
    Descriptor oldFile_;
    Descriptor file_;
    std::string newName_;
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
