#pragma once

#include <functional>
#include <map>
#include <string>

namespace Bench {

/// Times named actions with Google Benchmark. On a busy machine the least disturbed repetition is the truest, so the
/// repetitions of all actions are shuffled together and each action's quickest is kept.
class Timings {
public:
    /// Takes Google Benchmark's options; throws for any other.
    Timings(int argc, char** argv);

    /// Every run of the action starts with the upper halves of the vector registers clear, as generated code enters,
    /// unless `untimedBefore`, which runs before each, leaves them otherwise.
    void add(const std::string& name, std::function<void()> action, std::function<void()> untimedBefore = {});
    void measure();

    /// NaN for an action that the options left out.
    double milliseconds(const std::string& name) const;

private:
    std::map<std::string, double> quickest_;
};

}  // namespace Bench
