#include "InPlace.h"

#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "Printable.h"
#include "Room.h"
#include "SystemCalls.h"

namespace Host {

namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
/// Smaller where the room of each piece must come from the one before it.
constexpr std::size_t kFreeingPieceBytes = std::size_t{1} << 16;

}  // namespace

void lockOrWait(const std::string& what, int fd) {
    if (retried([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0 || errno != EWOULDBLOCK) return;
    // In one write, so that no other line comes between its parts.
    const std::string line = "vornik: " + what + " is locked by another program; waiting for it\n";
    ignore(putAll(STDERR_FILENO, line, -1));
    ignore(retried([&] { return flock(fd, LOCK_EX); }));
}

void checkSizeLimit(const std::string& path, std::uint64_t size) {
    if (rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)
        failToWrite(path, EFBIG);
}

InPlaceWrite prepareInPlace(const std::string& path, const Target& target, std::uint64_t size,
                            std::uint64_t freeable) {
    checkSizeLimit(path, size);
    // Another run writing over the same file meanwhile would leave parts of both. The lock goes as the file closes; a
    // file system that keeps no locks is written as a plain write would write it.
    lockOrWait(printable(path), target.file.get());
    // Zeros past the old end change the file as much as the new bytes do.
    InPlaceWrite write{std::make_unique<StopsWait>()};
    const Room room = makeRoom(target.file.get(), static_cast<std::uint64_t>(target.old->st_size), size, freeable);
    if (room.bFits) {
        write.bFreesDraft = room.bFreesDraft;
        return write;
    }
    if (room.reason != 0) failToWrite(path, room.reason);
    throw std::runtime_error("cannot write " + path +
                             ": the disc lacks room to keep the old file while the new one is written");
}

void copyOver(const std::string& path, int from, int to, std::uint64_t size, bool bAtOffsets, bool bFreeing) {
    std::string piece;
    const std::uint64_t length = bFreeing ? kFreeingPieceBytes : kPieceBytes;
    for (std::uint64_t done = 0; done < size;) {
        // Pieces start at whole multiples of their length, so that each cut frees whole blocks.
        const std::uint64_t start = bFreeing ? (size - done - 1) / length * length : done;
        const std::uint64_t end = bFreeing ? size - done : std::min<std::uint64_t>(size, start + length);
        piece.resize(end - start);
        if (!readAll(from, piece.data(), piece.size(), static_cast<std::int64_t>(start))) failToWrite(path, errno);
        if (!putAll(to, piece, bAtOffsets ? static_cast<std::int64_t>(start) : -1)) failToWrite(path, errno);
        if (bFreeing && ftruncate(from, static_cast<off_t>(start)) != 0) failToWrite(path, errno);
        done += end - start;
    }
}

void cutAndFlush(const std::string& path, int fd, std::uint64_t size) {
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) failToWrite(path, errno);
    if (fsync(fd) != 0) failToWrite(path, errno);
}

}  // namespace Host
