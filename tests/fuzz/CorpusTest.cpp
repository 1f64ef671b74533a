/*
 * Replays the stored files in each fuzz target's corpus folder through that target, and fails with
 * the file's path if an exception gets out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fuzz/Targets.h"
#include "support/Expect.h"

namespace Tarn::Test {
namespace {

TEST(Corpus, NoInputBreaksItsTarget) {
    for (const FuzzTarget& target : kFuzzTargets) {
        for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(CORPUS) / target.name))
            EXPECT_NO_THROW(target.run(printed(std::ifstream(file.path(), std::ios::binary).rdbuf()))) << file.path();
    }
}

}  // namespace
}  // namespace Tarn::Test
