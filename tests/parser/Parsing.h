#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "front_end/FrontEndCompiler.h"
#include "support/Text.h"

namespace Tarn::Test {

/// Parses a source, without the analyses that follow in a whole compile.
UniquePtr<DazedIdarodar::FrontEndCompiler> parse(
    std::string_view source, DazedIdarodar::EShLanguage language = DazedIdarodar::EShLangGeneralPurpose,
    const std::vector<std::string>& libraries = {});

/// A program whose function `f` has these statements, beginning on line 1, and parameters of the common types.
std::string inFunction(std::string_view statements);

/// The source of the library "L" with these declarations.
std::string librarySource(std::string_view declarations);

/// Errors and warnings, one a line: "3: text" or "3 warning: text".
std::string reportsOf(const DazedIdarodar::Diagnostics& diagnostics);

}  // namespace Tarn::Test
