/*
 * Opens the file, checks through the open descriptor what it is, and only then empties or extends
 * it.
 */
#include "platform/os/DebugFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Tarn::OS {
namespace {

bool isOwnRegularFile(int file) {
    struct stat status {};
    return fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid();
}

bool writeAll(int file, std::string_view text) {
    // A write may take only part of the text, so the rest is tried again; empty text succeeds
    // without a write.
    while (!text.empty()) {
        const ssize_t written = write(file, text.data(), text.size());
        if (written < 0 && errno != EINTR) return false;
        if (written > 0) text.remove_prefix(written);
    }
    return true;
}

}  // namespace

bool writeDebugFile(const std::string& path, std::string_view text, WriteMode mode) {
    // Without O_NONBLOCK, opening a pipe that nobody reads would hang. O_TRUNC is absent because
    // it would empty the file before the ownership check.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (file < 0) return false;
    const bool written =
        isOwnRegularFile(file) && (mode == WriteMode::append || ftruncate(file, 0) == 0) && writeAll(file, text);
    close(file);
    return written;
}

}  // namespace Tarn::OS
