#include "JexShaderCompiler/x86/ProfilerReport.h"

#include "platform/os/Profiler.h"

namespace WGFShaderCompilerEncoder {

std::string codeCategoryName(CodeCategory category, uint32_t compileNumber) {
    constexpr const char* kNames[] = {"UnknownJIT",         "InputMapper",  "OutputMapper",     "SOAUnpacker",
                                      "StreamOutputMapper", "ResourceView", "VertexShaderCode", "GeometryShaderCode"};
    const auto index = static_cast<size_t>(category);
    return (index < std::size(kNames) ? kNames[index] : "RunTimeCode") + std::to_string(compileNumber);
}

void reportCodeToProfiler(std::string_view name, std::span<const uint8_t> code) {
    constexpr size_t kLongestName = 99;
    using namespace Tarn::OS;
    if (isProfilerEnvironmentRunning() && isProfilingActive())
        notifyMethodLoaded({newMethodId(), name.substr(0, kLongestName), code.data(), code.size()});
}

}  // namespace WGFShaderCompilerEncoder
