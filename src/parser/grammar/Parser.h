#pragma once

#include <string_view>

namespace Tarn::DazedIdarodar {

struct ParseContext;

/// Preprocesses, scans and parses one source into the context. True when that found no error.
bool parseSourceStrings(std::string_view source, int inputStringId, ParseContext& context);

}  // namespace Tarn::DazedIdarodar
