#include "FileAttributes.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SystemCalls.h"

namespace Host {

Descriptor::~Descriptor() {
    if (fd_ >= 0) ignore(close(fd_));
}

int Descriptor::closeNow() {
    return close(std::exchange(fd_, -1));
}

namespace {

/// What a write removes in any case, as the kernel does for every writer.
constexpr std::string_view kFileCapabilities = "security.capability";

bool hasCapability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    return data[capability / 32].effective & (1u << (capability % 32));
}

bool isInGroup(gid_t group) {
    if (group == getegid()) return true;
    std::vector<gid_t> groups(std::max(getgroups(0, nullptr), 0));
    groups.resize(std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

/// The mode that a write leaves: a writer without the right to keep them loses the set-user bit, and the set-group
/// bit where the group may run the file or the writer is not of its group.
mode_t modeAfterWrite(const struct stat& old) {
    mode_t mode = old.st_mode & 07777;
    if (hasCapability(CAP_FSETID)) return mode;
    mode &= ~S_ISUID;
    if ((mode & S_IXGRP) || !isInGroup(old.st_gid)) mode &= ~S_ISGID;
    return mode;
}

/// The names of the file's extended attributes that the user may see, or nothing where they cannot be listed. A file
/// system without them has none.
std::optional<std::vector<std::string>> attributeNames(int fd) {
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP ? std::optional(std::vector<std::string>{}) : std::nullopt;
        std::string text(size, '\0');
        const ssize_t n = flistxattr(fd, text.data(), text.size());
        // Another name may have come meanwhile.
        if (n < 0 && errno == ERANGE) continue;
        if (n < 0) return std::nullopt;
        std::vector<std::string> names;
        for (std::size_t start = 0; start < static_cast<std::size_t>(n);) {
            const std::size_t end = text.find('\0', start);
            names.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return names;
    }
}

std::optional<std::string> attributeValue(int fd, const std::string& name) {
    for (;;) {
        const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(size, '\0');
        const ssize_t n = fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (n < 0 && errno == ERANGE) continue;
        if (n < 0) return std::nullopt;
        value.resize(n);
        return value;
    }
}

std::optional<int> flags(int fd) {
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return std::nullopt;
    return flags;
}

/// The extended flags, less the one that only tells that the file has extended attributes, and the project ID.
std::optional<std::pair<unsigned, unsigned>> extendedFlags(int fd) {
    fsxattr attributes{};
    if (ioctl(fd, FS_IOC_FSGETXATTR, &attributes) != 0) return std::nullopt;
    return std::pair(attributes.fsx_xflags & ~FS_XFLAG_HASATTR, attributes.fsx_projid);
}

/// Gives the new file the old one's extended flags and project ID, where the file system has them; a reservation may
/// have marked the new file as preallocated.
bool giveExtendedFlags(int from, int to) {
    const auto old = extendedFlags(from);
    if (!old) return true;
    if (extendedFlags(to) == old) return true;
    fsxattr attributes{};
    if (ioctl(to, FS_IOC_FSGETXATTR, &attributes) != 0) return false;
    attributes.fsx_xflags = old->first | (attributes.fsx_xflags & FS_XFLAG_HASATTR);
    attributes.fsx_projid = old->second;
    return ioctl(to, FS_IOC_FSSETXATTR, &attributes) == 0 && extendedFlags(to) == old;
}

bool giveExtendedAttributes(int from, int to) {
    const auto oldNames = attributeNames(from);
    const auto newNames = attributeNames(to);
    if (!oldNames || !newNames) return false;
    // Such as the access ACL that a folder's default ACL gave the new file.
    for (const std::string& name : *newNames) {
        if (std::find(oldNames->begin(), oldNames->end(), name) == oldNames->end() &&
            fremovexattr(to, name.c_str()) != 0)
            return false;
    }
    for (const std::string& name : *oldNames) {
        if (name == kFileCapabilities) continue;
        const std::optional<std::string> value = attributeValue(from, name);
        if (!value) return false;
        if (attributeValue(to, name) != value && fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0)
            return false;
    }
    return true;
}

}  // namespace

bool isAppendOnly(int folder) {
    struct statx status {};
    return statx(folder, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &status) == 0 &&
           (status.stx_attributes & STATX_ATTR_APPEND) != 0;
}

bool giveFlags(int from, int to) {
    const std::optional<int> old = flags(from);
    if (!old || flags(to) == old) return true;
    int wanted = *old;
    return ioctl(to, FS_IOC_SETFLAGS, &wanted) == 0 && flags(to) == old;
}

bool giveAttributes(int from, int to, const struct stat& old) {
    if (!giveExtendedAttributes(from, to)) return false;
    // After the ACL, whose entries the mode's bits then agree with.
    const mode_t mode = modeAfterWrite(old);
    struct stat status;
    if (fchmod(to, mode) != 0 || fstat(to, &status) != 0 || (status.st_mode & 07777) != mode) return false;
    return giveExtendedFlags(from, to) && flags(from) == flags(to);
}

}  // namespace Host
