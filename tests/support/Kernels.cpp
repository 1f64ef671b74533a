/*
 * Wraps fragments of kernel text into whole kernel sources, compiles them together with any
 * libraries they import, and turns the resulting diagnostics into exceptions or short strings that
 * a test can compare.
 */
#include "support/Kernels.h"

#include <stdexcept>

#include "front_end/KernelFrontEndCompiler.h"
#include "front_end/LibraryFrontEndCompiler.h"
#include "support/Expect.h"

namespace Tarn::Test {

using namespace DazedIdarodar;

std::string kernelSource(std::string_view declarations) {
    // The closing brace goes on a line of its own, after the declarations, so the text passed in
    // keeps the line numbers that the diagnostics report.
    return std::string(R"(<languageVersion: 1.0;> kernel Test <namespace: "tests"; vendor: "Vornik"; version: 1;> { )")
        .append(declarations)
        .append("\n}\n");
}

std::string pixelKernelSource(std::string_view statements, std::string_view declarations) {
    return kernelSource("output float4 dst; " + std::string(declarations) + " void evaluatePixel() { " +
                        std::string(statements) + "\n}");
}

KernelPtr tryCompileKernel(std::string_view source, const std::vector<std::string>& libraries) {
    // The library compiler is a named local because the front end uses its function library until
    // the kernel is made.
    const LibraryFrontEndCompiler libraryCompiler(TarnVector<TarnString>(libraries.begin(), libraries.end()));
    return KernelFrontEndCompiler(TarnString(source), libraryCompiler.functionLibrary()).kernel();
}

KernelPtr compileKernel(std::string_view source, const std::vector<std::string>& libraries) {
    KernelPtr pKernel = tryCompileKernel(source, libraries);
    // An invalid kernel comes back as an object that holds its diagnostics, so validity has to be
    // asked for here.
    if (!pKernel->isValid()) throw std::runtime_error(printed(pKernel->errorsAndWarnings()).append(source));
    return pKernel;
}

std::vector<std::string> errorsOf(const Diagnostics& diagnostics) {
    std::vector<std::string> errors;
    for (const ErrorWarningInfo& info : diagnostics) {
        if (isError(info)) errors.push_back(std::to_string(info.line).append(": ").append(info.message));
    }
    return errors;
}

}  // namespace Tarn::Test
