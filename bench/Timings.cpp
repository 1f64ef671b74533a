/*
 * Registers actions with Google Benchmark, runs them together, and keeps the shortest time seen
 * under each name. The calls must come in order: construct, add the actions, measure, then ask for
 * milliseconds. Until measure has run, each look-up gives NaN.
 */
#include "Timings.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "JexShaderCompiler/support/CpuFeatures.h"

namespace Bench {
namespace {

struct QuickestRuns : benchmark::BenchmarkReporter {
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregates such as the mean, which are no
            // runs of their own.
            if (run.run_type != Run::RT_Iteration) continue;
            // A new name starts at infinity, so its first time always replaces that: 5, 3 and 4 ms
            // leave 3.
            double& best = times.try_emplace(run.run_name.function_name, INFINITY).first->second;
            best = std::min(best, run.GetAdjustedRealTime());
        }
    }

    std::map<std::string, double> times;
};

}  // namespace

Timings::Timings(int argc, char** argv) {
    static std::string defaults[] = {"--benchmark_repetitions=15", "--benchmark_min_time=0.01",
                                     "--benchmark_enable_random_interleaving=true"};
    std::vector<char*> arguments = {argv[0]};
    for (std::string& option : defaults) arguments.push_back(option.data());
    // The user's options follow the defaults, so that a repeated option overrides them.
    arguments.insert(arguments.end(), argv + 1, argv + argc);

    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    // Initialize removes the options it knows and lowers the count; whatever is left beside the
    // program's name is unknown.
    if (count > 1) throw std::runtime_error(std::string("unknown option ") + arguments[1]);
}

void Timings::add(const std::string& name, std::function<void()> action, std::function<void()> untimedBefore) {
    const auto repeat = [action = std::move(action), before = std::move(untimedBefore)](benchmark::State& state) {
        while (state.KeepRunning()) {
            // Wide-vector code before an action, left with the upper halves in use, would slow any SSE code in it.
            clearUpperVectorHalves();
            if (before) {
                state.PauseTiming();
                before();
                state.ResumeTiming();
            }
            action();
        }
    };
    // Wall time, as the work of other threads would not show in this thread's CPU time. The unit
    // set here is also the one the reporter receives, so milliseconds() depends on it.
    benchmark::RegisterBenchmark(name.c_str(), repeat)->UseRealTime()->Unit(benchmark::kMillisecond);
}

void Timings::measure() {
    QuickestRuns reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    quickest_ = std::move(reporter.times);
}

double Timings::milliseconds(const std::string& name) const {
    const auto found = quickest_.find(name);
    return found != quickest_.end() ? found->second : NAN;
}

}  // namespace Bench
