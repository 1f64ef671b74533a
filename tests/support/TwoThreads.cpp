#include "support/TwoThreads.h"

#include <latch>
#include <mutex>
#include <thread>

#include "platform/core/Exceptions.h"

namespace Tarn::Test {
namespace {

constexpr int kMostRounds = 100;

}  // namespace

TwoThreadRuns takeTurnsOnTwoThreads(int nTurns, const std::function<std::string(int)>& turn) {
    std::vector<std::string> alone;
    for (int i = 0; i < nTurns; ++i) alone.push_back(turn(i));

    TwoThreadRuns outcome;
    std::mutex mutex;
    const auto count = [&](int& counter) {
        const std::lock_guard lock(mutex);
        ++counter;
    };
    // A row of pixels makes a long text, and a wrong one says enough from its start.
    const auto noteWrong = [&](int i, const std::string& what) {
        const std::lock_guard lock(mutex);
        outcome.wrong.push_back("turn " + std::to_string(i) + ' ' + what.substr(0, 120));
    };
    // A busy machine may run the two threads one after the other, so they take their turns again until their runs have
    // met at least once.
    for (int round = 0; round < kMostRounds && outcome.nRefused == 0 && outcome.wrong.empty(); ++round) {
        std::latch start(2);
        std::vector<std::jthread> threads;
        for (int first = 0; first < 2; ++first) {
            threads.emplace_back([&, first] {
                start.arrive_and_wait();
                for (int i = first; i < nTurns; i += 2) {
                    try {
                        const std::string result = turn(i);
                        if (result == alone[i])
                            count(outcome.nRight);
                        else
                            noteWrong(i, "gave " + result);
                    } catch (const InternalException& exception) {
                        if (std::string_view(exception.expression()) == kOneThreadAtATime)
                            count(outcome.nRefused);
                        else
                            noteWrong(i, std::string("threw ") + exception.expression());
                    }
                }
            });
        }
    }
    return outcome;
}

}  // namespace Tarn::Test
