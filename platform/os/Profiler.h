#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Tarn::OS {

/// Whether some process runs a program whose path contains the value of VS_PROFILER. Without that variable no process
/// is looked at.
bool isProfilerEnvironmentRunning();

/// A piece of generated code that a profiler should know by name.
struct MethodLoad {
    uint32_t methodId;
    std::string_view name;
    const void* address;
    std::size_t size;
};

// The profiler learns of generated code from /tmp/perf-<process id>.map.

bool isProfilingActive();
uint32_t newMethodId();
bool notifyMethodLoaded(const MethodLoad& method);

}  // namespace Tarn::OS
