#pragma once

#include <string_view>

// One function for each kind of input that comes from outside. Each takes any bytes, and lets an exception out only
// when the library has misbehaved. The fuzzing programs and the replay of the corpus both call them.

namespace Tarn::Test {

/// Form feeds separate sources: the last is a kernel or a general-purpose program, and those before it are libraries.
void fuzzSource(std::string_view text);
void fuzzGraph(std::string_view text);
void fuzzIR(std::string_view text);
void fuzzBytes(std::string_view bytes);

struct FuzzTarget {
    std::string_view name;  ///< Also that of its folder in the corpus.
    void (*run)(std::string_view input);
    bool bTakesText = true;
};

inline constexpr FuzzTarget kFuzzTargets[] = {
    {"source", fuzzSource},
    {"graph", fuzzGraph},
    {"ir", fuzzIR},
    {"bytes", fuzzBytes, false},
};

}  // namespace Tarn::Test
