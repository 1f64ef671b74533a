#pragma once

#include <sstream>
#include <string_view>

// The trace of reductions, written to the file that IC_PARSER_LOG names when the process first parses.

namespace Tarn::DazedIdarodar {

struct TPublicType;

inline constexpr int kProductionCount = 222;

bool parserLogEnabled();

/// The trace of one parse. It goes to the log whole when the parse ends, so that parses on several threads at once
/// neither mix their lines nor write to the file together.
class ParserTrace {
public:
    ParserTrace();
    ~ParserTrace();
    ParserTrace(const ParserTrace&) = delete;
    ParserTrace& operator=(const ParserTrace&) = delete;

    bool enabled() const { return bEnabled_; }

    /// Writes the trace line of a production, numbered from 1 in the order of vornik.y.
    void reduction(int production, std::string_view leftSide);

    /// Writes the lines that follow the reduction of a constructor's name.
    void constructorType(const TPublicType& type);

private:
    bool bEnabled_;
    std::ostringstream lines_;
};

}  // namespace Tarn::DazedIdarodar
