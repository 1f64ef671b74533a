#pragma once

#include <cstdarg>
#include <cstdio>

namespace Tarn::DazedIdarodar::Engine {

/// Host and engine share their standard output, so neither may keep its lines in a buffer.
[[gnu::format(printf, 1, 2)]] inline void printProgress(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

}  // namespace Tarn::DazedIdarodar::Engine
