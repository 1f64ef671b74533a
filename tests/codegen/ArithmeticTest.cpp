/*
 * Runs short SM4 programs as generated code in the shapes that inEveryShape hands out and checks
 * the words left in the outputs. Many tests take their expectation from the interpreter through
 * matchesInterpreter; others, such as the table of stated results, carry their own numbers, so
 * that an error shared by interpreter and generator shows as well. The operand and register tests
 * vary where values live instead of what they are, using one register for several operands or
 * keeping forty values live at once.
 */
#include <cmath>

#include "JexShaderCompiler/codegen/MultiplyPlan.h"
#include "codegen/Shapes.h"

namespace sm4test {
namespace {

// The same words serve float and integer operations, since a register has no type: 0x80000000 is
// -0.0 to one and INT32_MIN to the other.
const std::vector<uint32_t> kSpecialValues = {
    0,          0x80000000, 1,          0x80000001, 0x007fffff, 0x00800000, 0x7fc00000, 0xffffffff, 0x7f800000,
    0xff800000, 0x4b000000, 0xcb000000, 0x4affffff, 0x4f000000, 0xcf000000, 0x4f000001, 0x4f800000, 0x7fffffff,
    0x3f800000, 0xbf800000, 0x3f000000, 0xbf000000, 0x3f000001, 0x40200000, 0xc0600000, 0x80000081, 33,
};

/// Runs one statement that reads v0 and v1 on all pairs of special values, or on all of them for one source.
void expectSpecialValuesMatch(const std::string& statement, bool bFloatResult) {
    const SM4Program program = assemble(statement);
    const size_t n = kSpecialValues.size();
    const size_t pairCount = statement.find("v1") == std::string::npos ? n : n * n;
    inEveryShape([&](CompileMode mode, OptionFlags flags) {
        if (!(flags & OPT_SSE4_1)) expectOnlySse2(CompiledProgram(program, mode, flags));
        // A batch is 16 pairs, four components in each of four pixels. The last one may run past
        // the end, 720 to 735 for 27 * 27 = 729 pairs, and the modulo below brings it back to the
        // first values.
        for (size_t first = 0; first < pairCount; first += 16) {
            const FourPixels pixels = pixelsWith(2, [&](uint32_t p) {
                Inputs inputs(2);
                // Pair 28, for instance, is component 0 of pixel 3 in the second batch and takes
                // index 28 % 27 = 1 for v0 and 28 / 27 = 1 for v1.
                for (size_t c = 0, pair = first + 4 * p; c < 4; ++c, ++pair) {
                    inputs[0][c] = kSpecialValues[pair % n];
                    inputs[1][c] = kSpecialValues[pair / n % n];
                }
                return inputs;
            });
            // The plus turns the lambda into a function pointer, without which it would have no
            // common type with nullptr. A mismatch ends just the current shape's batches, as
            // ASSERT_TRUE returns from the lambda around it.
            ASSERT_TRUE(matchesInterpreter(program, pixels, mode, flags,
                                           bFloatResult ? +[](size_t) { return true; } : nullptr));
        }
    });
}

TEST(SpecialValues, PassThroughEveryFloatOperation) {
    for (const std::string op : {"add", "mul", "div", "min", "max", "powf", "atan2"}) {
        expectSpecialValuesMatch(op + " o0, v0, v1", true);
    }
    for (const std::string op : {"sqrt", "rsq", "frc", "round_ne", "round_ni", "round_pi", "round_z", "itof", "utof",
                                 "exp", "log", "tan", "asin", "acos", "atan", "mov_sat"}) {
        expectSpecialValuesMatch(op + " o0, v0", true);
    }
    for (const char* statement : {"sincos o0, o1, v0", "mov o0, -v0; mov o1, -|v0|",
                                  "min o0, 1.0, v0; max o1, -0.0, v0", "min o0, v0, nan; max o1, v0, 0.0",
                                  "min o0, v0, v0; max o1, v0, v0", "sqrt o0, v0; itof r0, v0; add o1, r0, v0"}) {
        expectSpecialValuesMatch(statement, true);
    }
}

TEST(SpecialValues, PassThroughEveryIntegerOperationAndComparison) {
    for (const std::string op : {"eq",  "ne", "ge",  "lt",   "ieq",  "ine",  "ige",  "ilt",  "uge",  "ult", "iadd",
                                 "and", "or", "xor", "imin", "imax", "umin", "umax", "ishl", "ishr", "ushr"}) {
        expectSpecialValuesMatch(op + " o0, v0, v1", false);
    }
    for (const std::string op : {"imul", "umul", "idiv", "udiv"})
        expectSpecialValuesMatch(op + " o0, o1, v0, v1", false);
    // Fixed operands reach the cases with special rules: INT32_MIN over -1, a zero divisor, and
    // shift counts outside 0 to 31.
    for (const char* statement : {"ftoi o0, v0; ftou o1, v0", "not o0, v0; ineg o1, v0", "imul null, o0, v0, v1",
                                  "movc o0, v0, v1, 7; lt r0, v0, v1; movc o1, r0, v0, v1", "idiv o0, o1, v0, -1",
                                  "idiv o0, o1, v0, 0", "udiv o0, o1, 7, v0", "ishl o0, v0, 33; ishr o1, v0, -1"}) {
        expectSpecialValuesMatch(statement, false);
    }
}

/// The operands come in through inputs, out of the folder's sight, and denormals are not flushed.
TEST(SpecialValues, GiveTheStatedResults) {
    // Some rows pin down rules that are easy to break: frc of -1.0e-10 stays just below 1.0, ishl
    // by 33 shifts by 33 & 31 = 1, and a zero divisor gives -1 as quotient and as remainder. A
    // minus on movc's condition leaves 0 as zero and 0x80000000 as nonzero, so it is no flip of
    // the sign bit.
    const struct {
        const char *statement, *sources, *expected;
    } kCases[] = {
        {"min o0, v0, v0.yxwz", "nan, 2.0, 0.0, -0.0", "2.0, 2.0, -0.0, 0.0"},
        {"rsq o0, v0", "1.0, -0.0, inf, 1.0e-39", "1.0, -inf, 0.0, inf"},
        {"movc o0, v0, 1, 2", "-0.0, 0, nan, 1", "1, 2, 1, 1"},
        {"mov_sat o0, v0", "nan, -1.0, 0.25, inf", "0.0, 0.0, 0.25, 1.0"},
        {"ftoi o0, v0", "3.0e9, -3.0e9, nan, -1.7", "0x7fffffff, 0x80000000, 0, -1"},
        {"ftou o0, v0", "-1.0, nan, 5.0e9, 3.0e9", "0, 0, 0xffffffff, 3000000000"},
        {"utof o0, v0", "0x80000081, 0xffffffff, 0, 3", "0x4f000001, 0x4f800000, 0.0, 3.0"},
        {"round_ne o0, v0", "2.5, 3.5, -0.2, 0.50000006", "2.0, 4.0, -0.0, 1.0"},
        {"round_pi o0, v0", "-0.5, 1.0e-39, 1.0e30, 8388607.5", "-0.0, 1.0, 1.0e30, 8388608.0"},
        {"round_ni o0, v0", "-0.5, -1.0e-39, -0.0, -inf", "-1.0, -1.0, -0.0, -inf"},
        {"frc o0, v0", "-0.25, -1.0e-10, 1.0e30, 2.5", "0.75, 0x3f7fffff, 0.0, 0.5"},
        {"idiv o0, null, v0.xxzz, v0.ywyw", "0x80000000, -1, 7, 0", "0x80000000, -1, -7, -1"},
        {"idiv null, o0, v0.xxzz, v0.ywyw", "0x80000000, -1, 7, 0", "0, -1, 0, -1"},
        {"rcp r0, v0; mul r0, r0, v0; add r0, r0, -1.0; lt o0, |r0|, 0.0004", "1.0, 3.0, -7.0, 1.0e20", "-1"},
        {"ishl o0, 1, v0", "1, 2, 3, 33", "2, 4, 8, 2"},
        {"ishr o0, v0.wwww, v0.zyxw", "1, 4, 31, 0x80000000", "-1, 0xf8000000, 0xc0000000, 0x80000000"},
        {"mov r0, l(1, 2, 3, 4); ushr o0, 0x100, r0.wzyx", "0", "0x10, 0x20, 0x40, 0x80"},
        {"movc o0, -v0, 1, 2", "0x80000000, 1, nan, 0", "1, 1, 1, 2"},
        {"mov r0, l(0x80000000, 1, nan, 0); movc o0, -r0, 1, 2", "0", "1, 1, 1, 2"},
    };
    // The assembler itself reads the numbers, so nan, hex words and floats mean the same in a
    // table entry as in a statement. The values come from the mov's source, operand 1.
    const auto wordsOf = [](const std::string& numbers) {
        return assemble("mov r0, l(" + numbers + ")")[1].operands[1].values;
    };
    for (const auto& test : kCases) {
        inEveryShape([&](CompileMode mode, OptionFlags flags) {
            FourPixels pixels = pixelsWith(1, [&](uint32_t) { return Inputs{wordsOf(test.sources)}; });
            CompiledProgram(assemble(test.statement), mode, flags).run(pixels);
            // All pixels have the same inputs and the last one is checked. Words are compared, so
            // 0.0 does not pass for -0.0.
            EXPECT_EQ(pixels[3].outputs[0], wordsOf(test.expected)) << test.statement;
        });
    }
}

TEST(SpecialValues, MayBeLeftUnchecked) {
    inEveryShape(
        [](CompileMode mode, OptionFlags flags) {
            // Without the checks min returns the NaN here, where the table above has it pick the
            // number. The rsq of an ordinary 4 must still come out near 0.5.
            FourPixels pixels = pixelsWith(1, [](uint32_t) { return Inputs{{bitsOf(2), bitsOf(NAN), bitsOf(4), 0}}; });
            CompiledProgram(assemble("min o0.x, v0.x, v0.y; rsq o0.y, v0.z"), mode, flags).run(pixels);
            EXPECT_EQ(pixels[0].outputs[0][0], bitsOf(NAN));
            EXPECT_NEAR(std::bit_cast<float>(pixels[0].outputs[0][1]), 0.5f, 1e-6f);
        },
        kPlainOptions | OPT_SKIP_SPECIAL_VALUE_CHECKS);
}

TEST(MultiplyPlans, AreTheCheapestOnes) {
    // The whole word is compared, so a different plan for the same constant fails even if its
    // product is right.
    const std::pair<int32_t, uint32_t> kPlans[] = {
        {2, 0x00A03840},  {3, 0x00F03040},  {4, 0x00B03880},  {6, 0x019010A0},         {7, 0x02002823},
        {10, 0x019010E0}, {11, 0x023010E1}, {12, 0x01A07880}, {17, 0x02001824},        {45, 0x01E0B0C0},
        {-1, 0x00043800}, {-3, 0x00F43040}, {1, 0x00003800},  {INT32_MIN, 0x00B43FC0},
    };
    for (const auto& [constant, word] : kPlans)
        EXPECT_EQ(planMultiplyByConstant(constant).value().word(), word) << constant;
    for (const int32_t constant : {0, 100, 641}) EXPECT_FALSE(planMultiplyByConstant(constant)) << constant;
}

TEST(MultiplyPlans, EqualTheProduct) {
    std::vector<int32_t> constants = {INT32_MIN, INT32_MAX, 0x7ffffff8, 0x40000001, 9 << 27, 45 << 20};
    // This range includes 0 and 100, which have no plan, so multiplying without one is checked
    // too. With the six values above it makes 377 statements, each with an output of its own.
    for (int32_t constant = -40; constant <= 330; ++constant) constants.push_back(constant);
    std::string text;
    for (size_t i = 0; i < constants.size(); ++i) {
        text += "imul null, o" + std::to_string(i) + ", v0, " + std::to_string(constants[i]) + "\n";
    }
    const FourPixels pixels = pixelsWith(constants.size(), [](uint32_t p) {
        return Inputs{{p, ~p, 0x9E3779B9 * (p + 1), 0x80000000 + p}};
    });
    inEveryShape([&](CompileMode mode, OptionFlags flags) {
        EXPECT_TRUE(matchesInterpreter(assemble(text), pixels, mode, flags));
    });
}

TEST(Operands, OneValueMayBeEveryOperandAndStillBeNeededAfterwards) {
    const FourPixels pixels = pixelsWith(4, [](uint32_t p) {
        return Inputs{{bitsOf(1.5f + p), bitsOf(0.25f), bitsOf(3), bitsOf(7.0f * p + 1)}};
    });
    for (const std::string statement :
         {"mul o0, r0, r0", "ge o0, r0, r0", "ult o0, r0, r0", "ishl o0, r0, r0", "powf o0, r0, r0",
          "imul o0, o1, r0, r0", "umul o0, o1, r0, r0", "imul null, o0, r0, r0", "idiv o0, o1, r0, r0",
          "movc o0, r0, r0, v0", "dp4 o0, r0, r0"}) {
        // Without the second statement r0 dies in the tested one and its register may be
        // overwritten; with it, r0 must come through intact.
        for (const char* afterwards : {"", "; mov o2, -r0"}) {
            const SM4Program program = assemble("add r0, v0, v0; " + statement + afterwards);
            inEveryShape([&](CompileMode mode, OptionFlags flags) {
                EXPECT_TRUE(matchesInterpreter(program, pixels, mode, flags));
            });
        }
    }
}

/// Forty values feed two chains, one in each direction, so all of them are live while the middle statement runs.
TEST(RegisterPressure, FortyValuesSurviveCallsBranchesAndFixedRegisters) {
    constexpr int kValues = 40;
    const auto r = [](int i) { return "r" + std::to_string(2 + i); };
    // v0.w is the pixel's number, so the idiv by it below divides by zero in pixel 0.
    FourPixels pixels = pixelsWith(2, [](uint32_t p) { return Inputs{{bitsOf(1), bitsOf(0.5f + p), bitsOf(2), p}}; });
    for (PixelState& pixel : pixels) {
        pixel.sample = [](uint32_t slot, const Register& at) { return Register{at[1], at[0], slot, at[0] ^ at[1]}; };
    }

    for (const std::string make : {"mul", "iadd"}) {
        for (const char* middle :
             {"sincos r0, r1, r0; powf r0, r0, r0",
              "sample_c_lz r1, r0, t1, s0, 0; sample_l r0, r1.yx, t2, s0, 0; xor r0, r0, r1", "rsq r0, r0",
              "idiv r0, r1, r0, v0.w; xor r0, r0, r1", "umul r0, r1, r0, r0; ishl r0, r0, r1"}) {
            std::string text = "mov r0, 0\n";
            for (int i = 0; i < kValues; ++i) {
                text += make + " " + r(i) + ", v0, " + std::to_string(i + 2) + ".5; imad r0, r0, 3, " + r(i) + "\n";
            }
            // The shift leaves 23 bits, and the or gives them the exponent of 1.0, so the middle
            // statement starts from a finite float in [1, 2) whatever the first chain made.
            text += std::string("ushr r0, r0, 9; or r0, r0, 1.0; ") + middle + "\n";
            // Reading backwards from r41 to r2 keeps the first value made until the very end.
            for (int i = kValues; i-- > 0;) text += "imad r0, r0, 5, " + r(i) + "\n";
            const SM4Program program = assemble(text + "mov o0, r0");
            inEveryShape([&](CompileMode mode, OptionFlags flags) {
                EXPECT_TRUE(matchesInterpreter(program, pixels, mode, flags));
                // Saving and restoring every non-volatile register would account for only 36.
                const std::string listing = CompiledProgram(program, mode, flags).listing();
                size_t stackAccesses = 0;
                for (size_t at = 0; (at = listing.find("[rsp", at + 1)) != listing.npos;) ++stackAccesses;
                EXPECT_GT(stackAccesses, 60);
            });
        }
    }
}

}  // namespace
}  // namespace sm4test
