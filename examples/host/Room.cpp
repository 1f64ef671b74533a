#include "Room.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "SystemCalls.h"

namespace Host {

namespace {

/// Discs that write every changed block anew, and so need room for a second copy of what is written over.
constexpr long kCopyOnWrite[] = {BTRFS_SUPER_MAGIC, 0xca451a4e /* bcachefs */, 0x2fc12fc1 /* zfs */};

bool isCopyOnWrite(const struct statfs& system) {
    return std::find(std::begin(kCopyOnWrite), std::end(kCopyOnWrite), system.f_type) != std::end(kCopyOnWrite);
}

/// What the disc gives the user: root may take the blocks that it keeps back from others too.
std::uint64_t freeBytes(const struct statfs& system) {
    return static_cast<std::uint64_t>(geteuid() == 0 ? system.f_bfree : system.f_bavail) * system.f_bsize;
}

/// Room for the file system's own records of the new blocks, which a disc's count of free blocks does not show.
std::uint64_t withMargin(std::uint64_t bytes) {
    return bytes + bytes / 32 + (std::uint64_t{1} << 20);
}

/// Writes zeros into the holes from `start` to `end`, which reads them as zeros already: they then hold blocks of
/// their own. 0, the system's reason for the first that did not go in, or -1 where the file system keeps no map of a
/// file's blocks. Blocks shared with another file, as a copy that shares them makes, are given blocks of their own.
int fillHoles(int fd, std::uint64_t start, std::uint64_t end) {
    constexpr unsigned kExtents = 64;
    std::vector<char> request(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    const std::string zeros(std::size_t{1} << 16, '\0');
    const auto fill = [&](std::uint64_t to) {
        for (; start < to; start += std::min<std::uint64_t>(zeros.size(), to - start)) {
            const std::size_t n = std::min<std::uint64_t>(zeros.size(), to - start);
            if (!putAll(fd, std::string_view(zeros.data(), n), static_cast<std::int64_t>(start))) return errno;
        }
        return 0;
    };
    while (start < end) {
        auto* pMap = reinterpret_cast<fiemap*>(request.data());
        *pMap = fiemap{};
        pMap->fm_start = start;
        pMap->fm_length = end - start;
        pMap->fm_flags = FIEMAP_FLAG_SYNC;
        pMap->fm_extent_count = kExtents;
        if (ioctl(fd, FS_IOC_FIEMAP, pMap) != 0) return -1;
        if (pMap->fm_mapped_extents == 0) return fill(end);
        bool bLast = false;
        for (unsigned i = 0; i < pMap->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = pMap->fm_extents[i];
            const std::uint64_t extentEnd = std::min<std::uint64_t>(extent.fe_logical + extent.fe_length, end);
            if (extent.fe_logical > start) {
                if (const int reason = fill(std::min<std::uint64_t>(extent.fe_logical, end))) return reason;
            }
            if ((extent.fe_flags & FIEMAP_EXTENT_SHARED) && extentEnd > extent.fe_logical &&
                fallocate(fd, FALLOC_FL_UNSHARE_RANGE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(extent.fe_logical),
                          static_cast<off_t>(extentEnd - extent.fe_logical)) != 0 &&
                errno != EOPNOTSUPP)
                return errno;
            start = std::max(start, extentEnd);
            bLast = (extent.fe_flags & FIEMAP_EXTENT_LAST) != 0;
        }
        if (bLast) return fill(end);
    }
    return 0;
}

/// Whether a disc that writes every changed block anew gives room for `bytes` new ones now, whatever its count of free
/// blocks says meanwhile: they are reserved past the end of the file, `oldSize` long, where they change none of its
/// bytes, and given back at once. 0, or the system's reason.
int triedRoom(int fd, std::uint64_t oldSize, std::uint64_t bytes) {
    constexpr std::uint64_t kBlock = std::uint64_t{1} << 20;
    const std::uint64_t start = (oldSize + kBlock - 1) / kBlock * kBlock;
    const int reason =
        fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(start), static_cast<off_t>(bytes)) == 0 ? 0 : errno;
    // A cut to the same length drops what lies past the end, and the disc gives those blocks again once that is on it.
    if (ftruncate(fd, static_cast<off_t>(oldSize)) != 0) return errno;
    ignore(syncfs(fd));
    return reason;
}

/// Reserves the room as `makeRoom` does, without counting the draft's.
Room reserve(int fd, std::uint64_t oldSize, std::uint64_t size) {
    if (size == 0) return {};
    const std::uint64_t covered = std::min(size, oldSize);
    const std::uint64_t growth = size - covered;
    struct statfs system {};
    if (fstatfs(fd, &system) != 0) return {false, errno};
    if (isCopyOnWrite(system)) {
        const std::uint64_t needed = withMargin(covered + growth);
        int reason = triedRoom(fd, oldSize, needed);
        // Only a disc that cannot reserve is left to its count.
        if (reason == EOPNOTSUPP) reason = freeBytes(system) < needed ? ENOSPC : 0;
        if (reason != 0) return {false, reason == ENOSPC ? 0 : reason};
    }
    const bool bMarks = marksReservations(system);
    if (!bMarks) {
        // Blocks that the file shares with another get blocks of their own.
        if (covered > 0 &&
            fallocate(fd, FALLOC_FL_UNSHARE_RANGE | FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(covered)) != 0 &&
            isNoRoom(errno))
            return {false, 0};
        // Only what the new bytes cover: the rest of the old file is cut, and a sparse one may be longer than the disc
        // could ever hold.
        if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return {};
        if (isNoRoom(errno) || errno == EFBIG) {
            const int reason = errno;
            // A reservation that failed may keep what it got past the end, where no one sees it take the disc's room.
            // A cut to the same length drops it; a journal gives back the blocks only once it is on the disc.
            if (size > oldSize && ftruncate(fd, static_cast<off_t>(oldSize)) == 0) ignore(fsync(fd));
            return {false, reason == ENOSPC ? 0 : reason};
        }
    }
    // A disc that cannot reserve, or would mark the file for it, gets zeros in the holes of what the new bytes cover,
    // which read as zeros already, and past the old end, which go again if they do not fit.
    int reason = fillHoles(fd, 0, covered);
    if (reason < 0) {
        // No map of the file's blocks: a file that holds fewer blocks than the new bytes cover may have holes, which
        // need at most that much room.
        struct stat status {};
        const std::uint64_t held = fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_blocks) * 512 : 0;
        reason =
            held < covered && fstatfs(fd, &system) == 0 && freeBytes(system) < withMargin(covered - held) ? ENOSPC : 0;
    }
    if (reason != 0) return {false, isNoRoom(reason) ? 0 : reason};
    if (growth == 0) return {};
    if (bMarks) {
        reason = ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
        if (reason == 0) reason = std::max(fillHoles(fd, oldSize, size), 0);
    } else {
        reason = posix_fallocate(fd, static_cast<off_t>(oldSize), static_cast<off_t>(growth));
    }
    if (reason == 0) return {};
    ignore(ftruncate(fd, static_cast<off_t>(oldSize)));
    return {false, reason == ENOSPC ? 0 : reason};
}

}  // namespace

Room makeRoom(int fd, std::uint64_t oldSize, std::uint64_t size, std::uint64_t freeable) {
    const Room room = reserve(fd, oldSize, size);
    // A quota, which the disc's count of free blocks does not show, is left to the reservation.
    if (room.bFits || freeable == 0 || room.reason != 0) return room;
    // The new bytes need room for what the file holds no blocks for; the draft's blocks go as the bytes leave it. A disc
    // that copies what is written over gives them back only later, and has shown that it lacks the room meanwhile.
    struct statfs system {};
    struct stat status {};
    if (fstatfs(fd, &system) != 0 || fstat(fd, &status) != 0 || isCopyOnWrite(system)) return room;
    const std::uint64_t held = std::min<std::uint64_t>(static_cast<std::uint64_t>(status.st_blocks) * 512, size);
    // The copy needs room for one piece before the draft gives back its blocks.
    constexpr std::uint64_t kPieceRoom = std::uint64_t{1} << 17;
    if (freeBytes(system) < kPieceRoom || freeBytes(system) + freeable < withMargin(size - held)) return room;
    return {true, 0, true};
}

bool marksReservations(const struct statfs& system) {
    return system.f_type == XFS_SUPER_MAGIC;
}

}  // namespace Host
