#include "JexShaderCompiler/x86/ProfilerReport.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "platform/os/Profiler.h"

namespace WGFShaderCompilerEncoder {

namespace {

/// A profiler's method name holds this many bytes, the terminating NUL included.
constexpr size_t kNameSize = 100;

}  // namespace

uint32_t formatBounded(char* buffer, size_t size, const char* format, ...) {
    if (size == 0 || size > INT32_MAX) return kFormatInvalidSize;
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    if (length < 0) {
        buffer[0] = '\0';
        return kFormatInvalidSize;
    }
    return static_cast<size_t>(length) < size ? kFormatted : kFormatTruncated;
}

std::string codeCategoryName(CodeCategory category, uint32_t compileNumber) {
    constexpr const char* kNames[] = {"UnknownJIT",         "InputMapper",  "OutputMapper",     "SOAUnpacker",
                                      "StreamOutputMapper", "ResourceView", "VertexShaderCode", "GeometryShaderCode"};
    const auto index = static_cast<size_t>(category);
    char name[kNameSize];
    // A name cut short still tells the code apart well enough, so truncation is no failure here.
    formatBounded(name, sizeof name, "%s%d", index < std::size(kNames) ? kNames[index] : "RunTimeCode",
                  static_cast<int>(compileNumber));
    return name;
}

void reportCodeToProfiler(std::string_view name, std::span<const uint8_t> code) {
    constexpr size_t kLongestName = kNameSize - 1;
    using namespace Tarn::OS;
    if (isProfilerEnvironmentRunning() && isProfilingActive())
        notifyMethodLoaded({newMethodId(), name.substr(0, kLongestName), code.data(), code.size()});
}

}  // namespace WGFShaderCompilerEncoder
