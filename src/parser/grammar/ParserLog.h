#pragma once

#include <string_view>

// The trace of reductions, written to the file that IC_PARSER_LOG names when the process first parses.

namespace Tarn::DazedIdarodar {

struct TPublicType;

inline constexpr int kProductionCount = 222;

bool parserLogEnabled();

/// Writes the trace line of a production, numbered from 1 in the order of vornik.y.
void writeParserLog(int production, std::string_view leftSide);

/// Writes the lines that follow the reduction of a constructor's name.
void traceConstructorType(const TPublicType& type);

}  // namespace Tarn::DazedIdarodar
