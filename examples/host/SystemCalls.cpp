/*
 * Small steps over descriptors and folder entries that tell their outcome through a return value
 * and errno. Renaming without overwriting is the base on which conditional removal is built, and
 * the transfer loops carry on after partial reads and writes. Folder operations take an open
 * folder and names in it, so renaming the folder itself meanwhile does not mislead them.
 */
#include "SystemCalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <system_error>

namespace Host {

DescriptorPath descriptorPath(int fd) {
    DescriptorPath path;
    std::snprintf(path.text, sizeof path.text, "/proc/self/fd/%d", fd);
    return path;
}

// One generator serves the whole process and is seeded at the first call. It yields 32 bits, which
// fill eight digits with leading zeros: 255 becomes "000000ff". The literal's size counts the
// terminator, so the buffer has nine bytes.
std::string randomName(std::string_view prefix) {
    static std::mt19937 random(std::random_device{}());
    char digits[sizeof "01234567"];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
    return std::string(prefix) + digits;
}

bool renameAlone(int folder, const char* from, const char* to) {
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return true;
    // EINVAL is how a file system without RENAME_NOREPLACE answers. Other errors, EEXIST among
    // them, are final and stay in errno for the caller.
    if (errno != EINVAL) return false;
    // linkat never replaces an existing name. Until the unlink the file has both names.
    if (linkat(folder, from, folder, to, 0) == 0) {
        ignore(unlinkat(folder, from, 0));
        return true;
    }
    if (errno == EEXIST) return false;
    if (struct stat status; fstatat(folder, to, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    // errno is still that of the fstatat above, so only a name known to be absent is renamed onto.
    return errno == ENOENT && renameat(folder, from, folder, to) == 0;
}

void removeIfSame(int folder, const char* name, const char* aside, const struct stat& file) {
    if (!renameAlone(folder, name, aside)) return;
    // What was moved aside is what the name held at that moment, and no other run puts a file under that name.
    if (struct stat status; fstatat(folder, aside, &status, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile(status, file)) {
        ignore(unlinkat(folder, aside, 0));
        return;
    }
    // Going back uses the same refusal to overwrite, so a file that has taken the name since is
    // kept.
    ignore(renameAlone(folder, aside, name));
}

// A negative offset selects write at the descriptor's own position. A short write continues with
// the rest: if 4 of 10 bytes go at offset 100, the next call puts 6 at 104.
bool putAll(int fd, std::string_view bytes, std::int64_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = retried([&] {
            return offset < 0 ? ::write(fd, bytes.data(), bytes.size()) : pwrite(fd, bytes.data(), bytes.size(), offset);
        });
        if (n < 0) return false;
        bytes.remove_prefix(n);
        if (offset >= 0) offset += n;
    }
    return true;
}

bool readAll(int fd, char* pBytes, std::size_t size, std::int64_t offset) {
    while (size > 0) {
        const ssize_t n = retried([&] { return pread(fd, pBytes, size, offset); });
        // Zero means the end of the file, for which pread sets no errno, so one is supplied.
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        pBytes += n;
        size -= n;
        offset += n;
    }
    return true;
}

void failToWrite(const std::string& path, int reason) {
    throw std::runtime_error("cannot write " + path + ": " + std::generic_category().message(reason));
}

}  // namespace Host
