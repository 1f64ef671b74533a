#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

// The small pieces that the files of a write share.

namespace Host {

/// For calls whose failure changes nothing that follows. Safe in a signal's handler.
template <typename Result>
inline void ignore(Result) {}

/// Makes the call again for as long as a signal cuts it short.
template <typename Call>
auto retried(Call call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

inline bool isNoRoom(int reason) {
    return reason == ENOSPC || reason == EDQUOT;
}

/// Safe in a signal's handler.
inline bool isSameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

/// The name that the system gives an open file of the host's, which names the file itself.
struct DescriptorPath {
    char text[sizeof "/proc/self/fd/-2147483648"];
};
DescriptorPath descriptorPath(int fd);

/// `prefix` and eight hex digits: a name of the host's own kind, which another file may still have.
std::string randomName(std::string_view prefix);

/// Renames `from` to `to` in `folder` where no file has that name, and says false with EEXIST where one has. Without
/// the file system's help it links and unlinks, or, where it cannot link, looks before it renames. Safe in a signal's
/// handler.
bool renameAlone(int folder, const char* from, const char* to);

/// Removes `name` in `folder` only where it names `file`: the name is moved to `aside`, a free name of the host's own
/// kind, and looked at there, and moved back where it names another file, which another program may have put in its
/// place meanwhile. Safe in a signal's handler.
void removeIfSame(int folder, const char* name, const char* aside, const struct stat& file);

/// Writes all the bytes, at an offset or else where the file stands; false, with errno set, if they do not go.
bool putAll(int fd, std::string_view bytes, std::int64_t offset);

/// Reads exactly `size` bytes at `offset`; false, with errno set, where they are not there.
bool readAll(int fd, char* pBytes, std::size_t size, std::int64_t offset);

/// "cannot write PATH: REASON", with the system's words for `reason`.
[[noreturn]] void failToWrite(const std::string& path, int reason);

}  // namespace Host
