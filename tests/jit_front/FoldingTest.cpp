/*
 * Checks that computing with constants at compile time gives the bits that the generated code
 * gives at run time. Each operation is a text template whose A and B are filled with pairs of edge
 * values, either as immediates or as reads of a constant buffer, which the compiler cannot see
 * through. resultsOf() builds one large program from all the pairs and runs it, and
 * expectSameResults() compares a run without immediates with one that has them. The FoldingRules
 * tests cover a power of two constants and the comparison of constants.
 */
#include <pmmintrin.h>

#include <cmath>

#include "JexShaderCompiler/dag/ConstVal.h"
#include "jit_front/Fixture.h"

namespace sm4test {
namespace {

// Keeps the bit pattern and does not convert, so bitsOf(1) is 0x3F800000 and not 1.
constexpr uint32_t bitsOf(float value) {
    return std::bit_cast<uint32_t>(value);
}

// Read as floats and as integers alike.
constexpr uint32_t kEdgeValues[] = {
    0,
    0x80000000,
    1,
    0x807FFFFF,
    0x00800000,
    bitsOf(1),
    bitsOf(-1),
    bitsOf(0.5f),
    bitsOf(2.5f),
    bitsOf(0.50000006f),
    bitsOf(-0.3f),
    bitsOf(-1e-8f),
    bitsOf(8388609.f),
    bitsOf(0x1p31f),
    bitsOf(-3e9f),
    bitsOf(5e9f),
    bitsOf(3e38f),
    0x7F800000,
    0xFF800000,
    0x7FC00000,
    0xFFFFFFFF,
    0x80000081,
    16,
    33,
};

// The flag allows any NaN to stand for any other, because only the fact of being a NaN has to
// agree for a float result. Without it the bits must match exactly.
struct Operation {
    std::string text;  ///< Reads A and B, and writes o0 and perhaps o1.
    bool givesFloats;
};

std::vector<Operation> operations() {
    std::vector<Operation> result;
    const auto add = [&](std::initializer_list<std::string> names, const char* operands, bool givesFloats) {
        // The operand text is simply appended to each name. A capital A or B anywhere in the
        // result is taken as a placeholder, so names must stay in lower case.
        for (const std::string& name : names) result.push_back({name + operands, givesFloats});
    };
    add({"sqrt", "rsq", "exp", "log", "frc", "round_ne", "round_ni", "round_pi", "round_z", "itof", "utof", "mov_sat"},
        " o0, A", true);
    add({"ftoi", "ftou", "not", "ineg"}, " o0, A", false);
    add({"add", "mul", "min", "max", "dp2", "dp3", "dp4"}, " o0, A, B", true);
    add({"eq", "ne",  "lt",   "ge",   "ieq",  "ine",  "ilt",  "ige",  "ult",  "uge", "and",
         "or", "xor", "iadd", "imin", "imax", "umin", "umax", "ishl", "ishr", "ushr"},
        " o0, A, B", false);
    add({"imul", "umul", "idiv", "udiv"}, " o0, o1, A, B", false);
    add({"sincos"}, " o0, o1, A", true);
    add({"mad"}, " o0, A, B, A", true);
    add({"imad", "umad", "movc"}, " o0, A, B, 77", false);
    // These are whole programs with nothing to append. They are compared by bits although they
    // handle floats, since negation and absolute value have to treat the sign bit of a NaN alike
    // in both versions.
    add({"mov r0, A; mov o0, -r0; mov o1, |r0|", "mov r0, A; mov o0, -|r0|"}, "", false);
    return result;
}

std::string immediateText(const Register& value) {
    std::string text;
    // The words are written as decimal integers, which keeps patterns that a float literal could
    // not carry, such as a particular NaN.
    for (const uint32_t word : value) text += (text.empty() ? "l(" : ", ") + std::to_string(word);
    return text + ")";
}

/// One copy of an operation for each pair of operands. Bit 0 of `immediates` is for A, bit 1 for B.
std::vector<Register> resultsOf(const std::string& operation, const std::vector<Register>& operands,
                                unsigned immediates, CompileMode mode, OptionFlags flags) {
    // A and B of a pair sit in neighbouring elements, A at the even index and B at the odd one, so
    // a pair is named by the index of its A.
    std::string text = "dcl_constantBuffer cb0[" + std::to_string(operands.size()) + "];";
    for (size_t pair = 0; pair < operands.size(); pair += 2) {
        for (size_t i = 0; i < operation.size(); ++i) {
            // The subtraction is unsigned, so a character below 'A' wraps to a huge number and
            // only A and B pass the test.
            if (const unsigned which = operation[i] - 'A'; which < 2) {
                text += immediates >> which & 1 ? immediateText(operands[pair + which])
                                                : "cb0[" + std::to_string(pair + which) + "]";
            } else if (i > 0 && operation[i - 1] == 'o' && std::isdigit(operation[i])) {
                // Outputs are shifted by the pair's index, which gives each copy two of its own.
                // For the pair at 2 with immediates 0b10, "add o0, A, B" becomes "add o2, cb0[2],
                // l(...)".
                text += std::to_string(pair + operation[i] - '0');
            } else {
                text += operation[i];
            }
        }
        text += ';';
    }

    FourPixels pixels;
    // There is one zeroed output for each operand, so the o1 of an operation that does not write
    // it reads as zero on both sides. All four pixels are alike, and the first one is enough.
    pixels.fill({.inputs = {}, .constantBuffers = {operands}, .sample = {}, .outputs = {operands.size(), Register{}}});
    const CompiledProgram compiled(assemble(text), mode, flags);
    const unsigned saved = _mm_getcsr();
    // Denormals are flushed only while the code runs, not while it is compiled. Folding therefore
    // has to apply the flushing itself, whatever mode the host is in.
    _mm_setcsr(saved | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON);
    compiled.run(pixels);
    _mm_setcsr(saved);
    return pixels[0].outputs;
}

/// Every edge value meets every other. B is the same in all lanes, which is what the simplifier looks for.
std::vector<Register> operandPairs(bool twoOperands) {
    std::vector<Register> operands;
    // Without a B in the text one value is enough, as the others would only repeat the same work.
    // With two operands there are 24 values of B times 6 groups of A, or 144 pairs.
    for (const uint32_t b : std::span(kEdgeValues).first(twoOperands ? std::size(kEdgeValues) : 1)) {
        // Takes the values four at a time, one for each lane. The table's length must stay a
        // multiple of four, or the pointer would step over the end.
        for (const uint32_t* a = kEdgeValues; a != std::end(kEdgeValues); a += 4) {
            operands.insert(operands.end(), {{a[0], a[1], a[2], a[3]}, {b, b, b, b}});
        }
    }
    return operands;
}

void expectSameResults(const Operation& operation, unsigned immediates, CompileMode mode, OptionFlags flags) {
    const std::vector<Register> operands = operandPairs(operation.text.find('B') != std::string::npos);
    // With no immediates both operands come from the buffer, so this run computes everything and
    // serves as the reference. It uses the same flags, because they may change the computed result
    // too.
    const std::vector<Register> run = resultsOf(operation.text, operands, 0, mode, flags);
    const std::vector<Register> folded = resultsOf(operation.text, operands, immediates, mode, flags);
    const auto isNaN = [&](uint32_t bits) { return operation.givesFloats && std::isnan(std::bit_cast<float>(bits)); };
    for (size_t i = 0; i < run.size(); ++i) {
        for (size_t c = 0; c < 4; ++c) {
            if (isNaN(folded[i][c]) && isNaN(run[i][c])) continue;
            // Output i belongs to the pair that starts at i with its lowest bit cleared: outputs 4
            // and 5 both report operands 4 and 5.
            ASSERT_EQ(folded[i][c], run[i][c]) << operation.text << std::hex << " of " << operands[i & ~1][c] << " and "
                                               << operands[i | 1][c] << ", options " << flags;
        }
    }
}

class Folding : public testing::TestWithParam<CompileMode> {};

TEST_P(Folding, GivesWhatTheCodeWouldHaveComputed) {
    for (const OptionFlags flags :
         {kPlainOptions, kPlainOptions & ~OPT_SSE4_1, kPlainOptions | OPT_SKIP_SPECIAL_VALUE_CHECKS}) {
        for (const Operation& operation : operations()) expectSameResults(operation, 0b11, GetParam(), flags);
        // Kept out of operations(), so the test with a single constant does not cover division.
        expectSameResults({"div o0, A, B", true}, 0b11, GetParam(), flags);
    }
}

TEST_P(Folding, SimplifiesAroundOneConstantWithoutChangingTheResult) {
    for (const Operation& operation : operations()) {
        // With one operand there is no second one to leave variable, and the test above already
        // covers it as a constant.
        if (operation.text.find('B') == std::string::npos) continue;
        for (const unsigned immediates : {0b01, 0b10})
            expectSameResults(operation, immediates, GetParam(), kPlainOptions);
    }
}

INSTANTIATE_TEST_SUITE_P(, Folding, testing::ValuesIn(kEveryShape));

// The host's standard output may be the data that it writes, so the compiler keeps its note for a debugger.
TEST(FoldingRules, PowIsLeftToRunTimeQuietly) {
    testing::internal::CaptureStdout();
    expectRightInEveryShape("powf o0, 2.0, 3.0");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The simplifier asks whether a constant is a number as the processor compares: the two zeros are one number, and a
// NaN is none, not even itself.
TEST(FoldingRules, ConstantsCompareAsFloats) {
    const float nan = std::bit_cast<float>(0x7FC00000u);
    // Equality requires all four lanes to match: the last case differs from 1 in lane 2 alone,
    // which is why the message prints that lane.
    const struct {
        ConstVal constant;
        float value;
        bool bEqual;
    } kCases[] = {
        {ConstVal::ofBits(0x80000000), 0.0f, true},
        {ConstVal::ofBits(0), -0.0f, true},
        {ConstVal::ofBits(0x7FC00000), nan, false},
        {ConstVal::ofBits(bitsOf(1)), 1.0f, true},
        {{{bitsOf(1), bitsOf(1), bitsOf(-1), bitsOf(1)}}, 1.0f, false},
    };
    for (const auto& [constant, value, bEqual] : kCases) {
        EXPECT_EQ(constant.equalsFloat(value), bEqual) << std::hex << constant.lanes[2] << " and " << value;
    }
}

}  // namespace
}  // namespace sm4test
