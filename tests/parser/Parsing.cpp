/*
 * Builds sources and runs them through the front end for the parser tests, then turns the
 * diagnostics into text that can be compared. Libraries are compiled first, and their functions
 * are handed to the parse that imports them.
 */
#include "Parsing.h"

#include "front_end/LibraryFrontEndCompiler.h"

namespace Tarn::Test {

using namespace DazedIdarodar;

UniquePtr<FrontEndCompiler> parse(std::string_view source, EShLanguage language,
                                  const std::vector<std::string>& libraries) {
    const LibraryFrontEndCompiler imported(TarnVector<TarnString>(libraries.begin(), libraries.end()));
    return makeUnique<FrontEndCompiler>(language, TarnString(source), 0, imported.functionLibrary(),
                                        standardDefinitions());
}

std::string inFunction(std::string_view statements) {
    return "void f(float x, int i, bool b, float2 v, float2x2 m, float a[2], image4 src) { x = x; " +
           std::string(statements) + " }";
}

std::string librarySource(std::string_view declarations) {
    return "<languageVersion : 1.0;> library L { " + std::string(declarations) + " }";
}

std::string reportsOf(const Diagnostics& diagnostics) {
    std::string text;
    for (const ErrorWarningInfo& info : diagnostics) {
        // The separator goes before each entry but the first, so no diagnostics give an empty
        // text, which is what tests for a clean parse compare with.
        if (!text.empty()) text += '\n';
        text += std::to_string(info.line) + (isError(info) ? ": " : " warning: ") + info.message.c_str();
    }
    return text;
}

}  // namespace Tarn::Test
