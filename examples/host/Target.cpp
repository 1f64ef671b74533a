#include "Target.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "SystemCalls.h"

namespace Host {

namespace {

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

/// The folder open for reading where the user may read it, so that it can be flushed, else only as a place.
Descriptor openFolder(int at, const std::string& path) {
    Descriptor fd(openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) fd = Descriptor(openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd;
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

/// Finds a folder that holds the open file under a name, from the name that the system gives the open file, or else
/// from the path as given. False where neither holds it, as a file of a path longer than the system names.
bool findFolder(Target& target, const std::string& given) {
    std::string text(PATH_MAX, '\0');
    const ssize_t n = readlink(descriptorPath(target.file.get()).text, text.data(), text.size());
    text.resize(std::max<ssize_t>(n, 0));
    for (const std::string& path : {text, given}) {
        if (path.empty() || path.size() == PATH_MAX) continue;
        auto [folderPath, name] = split(path);
        Descriptor folder = openFolder(AT_FDCWD, folderPath);
        struct stat status;
        if (!folder || fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !isSameFile(status, *target.old))
            continue;
        target.folder = std::move(folder);
        target.name = std::move(name);
        return true;
    }
    return false;
}

/// The folder and name that a create of the path makes, following a link that names no file yet as a plain create
/// does. False where a file appeared there meanwhile.
bool findFreeName(Target& target, const std::string& path) {
    auto [folderPath, name] = split(path);
    // A create of a path that ends in a slash is refused as a folder's, whatever comes before.
    if (name.empty()) failToWrite(path, EISDIR);
    Descriptor folder = openFolder(AT_FDCWD, folderPath);
    if (!folder) failToWrite(path, errno);
    // The system follows as many links in a path.
    constexpr int kLinks = 40;
    for (int link = 0; link <= kLinks; ++link) {
        if (name.empty() || name == "." || name == "..") failToWrite(path, EISDIR);
        struct stat status;
        if (fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) failToWrite(path, errno);
            target.folder = std::move(folder);
            target.name = std::move(name);
            return true;
        }
        if (!S_ISLNK(status.st_mode)) return false;
        std::string text(PATH_MAX, '\0');
        const ssize_t n = readlinkat(folder.get(), name.c_str(), text.data(), text.size());
        if (n < 0) {
            if (errno == ENOENT || errno == EINVAL) return false;
            failToWrite(path, errno);
        }
        text.resize(n);
        auto [nextFolder, nextName] = split(text);
        // A link's target is taken from the link's folder, or from the root.
        Descriptor next = openFolder(folder.get(), text.find('/') == std::string::npos ? "." : nextFolder);
        if (!next) failToWrite(path, errno);
        folder = std::move(next);
        name = std::move(nextName);
    }
    failToWrite(path, ELOOP);
}

/// Notes what the file open in `target` is. True where it is a regular file, which may be replaced.
bool noteFile(Target& target, const std::string& path) {
    struct stat status;
    if (fstat(target.file.get(), &status) != 0) failToWrite(path, errno);
    // A device, a pipe, and the files that the kernel makes up in /proc and /sys are written as the bytes come.
    struct statfs system;
    if (!S_ISREG(status.st_mode) || (fstatfs(target.file.get(), &system) == 0 &&
                                     (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC))) {
        target.findings.bStream = true;
        return false;
    }
    target.old = status;
    target.findings.links = status.st_nlink;
    target.findings.bHeldOpen = isHeldOpen(target.file.get(), status);
    return true;
}

}  // namespace

Target findTarget(const std::string& path) {
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Target target;
        // The look follows the links and meets their protections as the open below does; it opens no pipe.
        if (const Descriptor look(open(path.c_str(), O_PATH | O_CLOEXEC)); !look) {
            if (errno != ENOENT) failToWrite(path, errno);
            if (!findFreeName(target, path)) continue;
            target.findings.bFree = true;
            return target;
        }
        target.file = Descriptor(open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666));
        if (!target.file) failToWrite(path, errno);
        if (!noteFile(target, path)) return target;
        target.findings.bFolderFound = findFolder(target, path);
        target.findings.bAppendOnly = target.folder && isAppendOnly(target.folder.get());
        return target;
    }
    failToWrite(path, EEXIST);
}

Target findTakenName(Target&& free, const std::string& path) {
    Target target;
    target.folder = std::move(free.folder);
    target.name = std::move(free.name);
    target.file = Descriptor(
        openat(target.folder.get(), target.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!target.file) {
        if (errno != ENOENT) failToWrite(path, errno == ELOOP ? EEXIST : errno);
        target.findings.bFree = true;
        return target;
    }
    if (!noteFile(target, path)) return target;
    target.findings.bFolderFound = true;
    target.findings.bAppendOnly = isAppendOnly(target.folder.get());
    return target;
}

}  // namespace Host
