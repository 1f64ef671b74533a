/*
 * Compiles programs generated from seeds and compares what they compute with an interpreter, for
 * each shape, with and without SSE4.1 and under several option sets. A test hands a range of seeds
 * to check, which builds one program per seed and stops at the first failure. A program that
 * disagrees is cut down by the reducer before it is reported. The tests start from seeds far
 * apart, so at the normal scale no two of them repeat a program.
 */
#include "support/sm4/RandomProgram.h"

#include <algorithm>
#include <cstdlib>

#include "support/sm4/Execute.h"

namespace sm4test {
namespace {

constexpr OptionFlags kOptimizations[] = {
    OPT_SHORTEN_BRANCHES,          OPT_INLINE_SUBROUTINES,
    OPT_DROP_JUMPS_TO_NEXT,        OPT_ROTATE_LOOPS,
    OPT_CONSTANT_FOLDING,          OPT_FLATTEN_IFS,
    OPT_EXPAND_CONDITIONAL_BREAKS, OPT_EXPAND_CONDITIONAL_CALLS,
    OPT_MEMORY_SOURCE_OPERANDS,    OPT_REFOLD_CONDITIONAL_BRANCHES,
    OPT_FOLD_AND_UNROLL,           OPT_IF_TO_MOVC,
    OPT_LOOP_INVARIANT_MOTION,     OPT_SINK_NEGATIONS,
    OPT_ELIMINATE_DEAD_STORES,
};

/// VORNIK_SOAK=n runs n times as many programs.
uint32_t scaled(uint32_t count) {
    const char* factor = std::getenv("VORNIK_SOAK");
    return count * (factor ? std::atoi(factor) : 1);
}

/// Drops whatever instructions the failure does not depend on, and reports what is left.
class Reducer {
public:
    Reducer(const RandomProgram& program, CompileMode mode, OptionFlags flags, size_t extraBlocks)
        : program_(program), mode_(mode), flags_(flags), extraBlocks_(extraBlocks) {}

    testing::AssertionResult check() const {
        SM4Program records = program_.records;
        if (compare(records)) return testing::AssertionSuccess();
        // Going from the back keeps positions valid: erasing at one index moves only later
        // records, so each smaller index still means the same record here and in isRemovable. A
        // cut is kept only if the shorter program still fails.
        for (size_t at = records.size(); at-- > 0;) {
            if (!program_.isRemovable(at)) continue;
            SM4Program shorter = records;
            shorter.erase(shorter.begin() + at);
            if (!compare(shorter)) records = std::move(shorter);
        }
        // Compares once more to return the message that belongs to the reduced program.
        return compare(records);
    }

private:
    testing::AssertionResult compare(SM4Program records) const {
        // The filler goes behind the declarations, which have to stay in front. The records come
        // by value because they are changed here, so the reducer's own copy never contains the
        // filler.
        const auto body = std::ranges::find_if_not(records, isDeclaration, &SM4Instruction::opcode);
        records.insert(body, extraBlocks_, SM4Instruction(SM4Opcode::emit));
        return matchesInterpreter(records, program_.pixels, mode_, flags_, RandomProgram::outputHoldsFloats);
    }

    // Only a reference, so the reducer must not outlive the program. The temporary in
    // RandomPrograms::check lives to the end of the full expression, which includes the call.
    const RandomProgram& program_;
    CompileMode mode_;
    OptionFlags flags_;
    size_t extraBlocks_;
};

class RandomPrograms : public testing::TestWithParam<std::tuple<CompileMode, bool>> {
protected:
    void check(uint32_t firstSeed, uint32_t count, OptionFlags flags, size_t extraBlocks = 0) {
        const auto [mode, sse41] = GetParam();
        // Forces the bit both ways, so the test parameter wins over whatever the caller's flags
        // say about SSE4.1.
        flags = sse41 ? flags | OPT_SSE4_1 : flags & ~OPT_SSE4_1;
        for (uint32_t seed = firstSeed; seed < firstSeed + count && !HasFailure(); ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            EXPECT_NO_THROW(EXPECT_TRUE(Reducer(RandomProgram(seed), mode, flags, extraBlocks).check()));
        }
    }
};

TEST_P(RandomPrograms, WithTheDefaultOptions) {
    check(0, scaled(200), kPlainOptions);
}

TEST_P(RandomPrograms, WithNoOptimization) {
    check(1'000'000, scaled(50), 0);
}

TEST_P(RandomPrograms, WithTooManyBlocksToAnalyze) {
    check(1'500'000, scaled(10), kPlainOptions, 3000);
}

TEST_P(RandomPrograms, WithEachOptimizationSwitchedAlone) {
    uint32_t firstSeed = 2'000'000;
    for (const OptionFlags bit : kOptimizations) {
        // The exclusive or turns an optimization off if the plain options contain it and on if
        // they don't; the next line tries it with nothing else. Ranges are 100,000 seeds apart,
        // the first at 2,100,000, so they stay separate up to a scale of 10,000.
        check(firstSeed += 100'000, scaled(10), kPlainOptions ^ bit);
        check(firstSeed += 100'000, scaled(10), bit);
    }
}

std::string nameOf(const testing::TestParamInfo<RandomPrograms::ParamType>& info) {
    const auto [mode, sse41] = info.param;
    // Any mode but scalar and packed is named SOA. Test names must be unique, so another mode in
    // kEveryShape would need a name of its own.
    const std::string shape = mode == CompileMode::scalar ? "Scalar" : mode == CompileMode::packed ? "Packed" : "SOA";
    return shape + (sse41 ? "_SSE41" : "_SSE2");
}

INSTANTIATE_TEST_SUITE_P(, RandomPrograms, testing::Combine(testing::ValuesIn(kEveryShape), testing::Bool()), nameOf);

}  // namespace
}  // namespace sm4test
