#pragma once

#include <cstdint>
#include <string_view>

namespace Bench {

/// How often this thread has asked the C heap for memory. Every other heap in the library draws on that one.
int64_t allocationsSoFar();

/// The bytes that are allocated and not yet freed.
int64_t heapBytesInUse();

/// One of the sizes in /proc/self/status, such as "VmRSS".
int64_t processKilobytes(std::string_view field);

}  // namespace Bench
