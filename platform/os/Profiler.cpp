/*
 * Looks for a running profiler by its path, and describes generated code to it in a per-process
 * map file. Both the activity test and the method notices go through the same append, so each
 * reports whether that file can be written.
 */
#include "platform/os/Profiler.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/os/DebugFile.h"

namespace Tarn::OS {
namespace {

bool appendToSymbolMap(std::string_view text) {
    return writeDebugFile("/tmp/perf-" + std::to_string(getpid()) + ".map", text, WriteMode::append);
}

}  // namespace

bool isProfilerEnvironmentRunning() {
    const char* name = std::getenv("VS_PROFILER");
    if (!name || !*name) return false;

    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
        std::error_code unreadable;
        // A process that has ended or may not be inspected yields an empty path and is passed
        // over; only an error in the listing itself stops the search.
        if (fs::read_symlink(entry->path() / "exe", unreadable).native().find(name) != std::string::npos) return true;
    }
    return false;
}

bool isProfilingActive() {
    // Appending nothing still opens the file, and creates it if need be.
    return appendToSymbolMap("");
}

uint32_t newMethodId() {
    static std::atomic<uint32_t> lastId = 0;
    return ++lastId;
}

bool notifyMethodLoaded(const MethodLoad& method) {
    char range[40];
    // Address 0x7f00 with size 32 becomes "7f00 20 ". Two 64-bit numbers need at most 35
    // characters with spaces and terminator.
    std::snprintf(range, sizeof range, "%zx %zx ", reinterpret_cast<std::size_t>(method.address), method.size);
    std::string line = range + std::string(method.name);
    // A line break within the name would split the entry in two.
    std::ranges::replace(line, '\n', ' ');
    return appendToSymbolMap(line + '\n');
}

}  // namespace Tarn::OS
