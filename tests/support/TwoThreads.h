#pragma once

#include <functional>
#include <string>
#include <vector>

// One runtime on two threads at once, for tests.

namespace Tarn::Test {

/// What a runtime refuses a run with while another of its runs is under way.
inline constexpr const char* kOneThreadAtATime =
    "Another run of this runtime is under way: a runtime serves one thread at a time, and each thread needs a "
    "runtime of its own";

/// What became of the turns.
struct TwoThreadRuns {
    int nRight = 0;                  ///< Gave what the turn gives alone.
    int nRefused = 0;                ///< Threw `InternalException` with exactly `kOneThreadAtATime`.
    std::vector<std::string> wrong;  ///< For each other turn, which it was and the start of what it gave or threw.
};

/// Takes each turn on this thread first; then takes every even turn on one thread and every odd one on another, which
/// start together, and compares each result with what the turn gave alone. The two threads take all their turns again
/// until one run has been refused or has gone wrong, a hundred times at the most. Any other exception ends the process.
TwoThreadRuns takeTurnsOnTwoThreads(int nTurns, const std::function<std::string(int)>& turn);

}  // namespace Tarn::Test
