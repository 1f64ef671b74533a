/*
 * Tests packed code, in which a register holds the four components of one pixel. Some tests
 * compare results with the interpreter, with and without SSE4.1; others reduce the listing to its
 * mnemonics and compare those with an expected sequence. The second kind depends on the exact
 * instructions chosen, so a change in code generation can fail it even when the results stay
 * right.
 */
#include <gmock/gmock.h>

#include "codegen/Shapes.h"

namespace sm4test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Without SSE4.1 there is no blendps, extractps, dpps or pmulld, so lanes must be merged, stored
// and multiplied in other ways.
constexpr OptionFlags kSse2 = kPlainOptions & ~OPT_SSE4_1;

// v0.x and v0.y are indices, equal in pixels 0 and 3. "emit" ends a block, so each case finds the array in memory.
TEST(Packed, ForwardsAndDropsAccessesOnlyWhenNothingComesBetween) {
    const std::string prefix = "dcl_indexable_temp x0[2]; mov x0[0], v1; mov x0[1], v2; mov r9, v0; emit;";
    // In the first case pixel 0 overwrites x0[0] between the loads and gets {11, 31, 23, 24},
    // while pixel 1 writes x0[1] and gets {11, 11, 23, 24}. In the partial write, pixel 1 must end
    // with x0[0] = {31, 12, 13, 34}, because its yz store went to x0[1].
    const char* kCases[] = {
        // Two loads of one element are not one value.
        "mov r1, v2; mov r1.x, x0[0].x; mov x0[r9.x], v3; mov r1.y, x0[0].x; mov o0, r1",
        // Storing back what was loaded undoes the store between.
        "mov r1, x0[r9.x]; mov x0[r9.y], v3; mov x0[r9.x], r1; mov o0, x0[0]; mov o1, x0[1]",
        "mov r1, x0[0]; mov x0[r9.y], v3; mov x0[0], r1; mov o0, x0[0]; mov o1, x0[1]",
        // A partial write keeps the lanes that an indexed store has just changed.
        "mov x0[0].x, v3; mov x0[r9.x].yz, v3; mov x0[0].w, v3; mov o0, x0[0]; mov o1, x0[1]",
        // A minimum that vanishes leaves no user behind.
        "imin r1, v1, v1; iadd o0, r1, v2; mov o1, v1",
        // The later of two output stores covers only part of the earlier.
        "mov o0.xy, v1; mov o0.x, v2; mov o1.y, v1; mov o1.yzw, v2",
    };
    // The index pairs are (0, 0), (1, 0), (0, 1) and (1, 1), so both equal and different places
    // occur.
    const FourPixels pixels = pixelsWith(2, [](uint32_t p) {
        return Inputs{{p % 2, p / 2, 0, 0}, {11, 12, 13, 14}, {21, 22, 23, 24}, {31, 32, 33, 34}};
    });
    for (const char* text : kCases) {
        for (const OptionFlags flags : {kPlainOptions, kSse2, OptionFlags{0}})
            EXPECT_TRUE(matchesInterpreter(assemble(prefix + text + "; ret"), pixels, CompileMode::packed, flags));
    }
}

TEST(Packed, EachOfTwoImmediatesKeepsItsOwnSelection) {
    SM4Program program = assemble("iadd o0, l(1, 2, 3, 4), l(10, 20, 30, 40); ret");
    // The reference lets the changes below reach the program itself. Operand 0 is the destination,
    // so 1 and 2 are the immediates.
    auto& operands = std::ranges::find(program, SM4Opcode::iadd, &SM4Instruction::opcode)->operands;
    operands[1] = operands[1].swizzled({3, 2, 1, 0});
    operands[2] = operands[2].selected(1);

    FourPixels pixels = pixelsWith(1, [](uint32_t) { return Inputs{}; });
    CompiledProgram(program, CompileMode::packed).run(pixels);
    // The operands become {4, 3, 2, 1} and 20 in every lane. Dropping both selections would give
    // {11, 22, 33, 44}.
    EXPECT_EQ(pixels[0].outputs[0], (Register{24, 23, 22, 21}));
}

/// A negated condition is tested for zero as it stands in every shape; the sample's selection is Packed's own.
TEST(Packed, AgreesOnANegatedConditionAndDiffersInTheSelectionOfAComparisonSample) {
    const SM4Program program = assemble("movc o0, -v0, 1, 2; sample_c o1, v0, t0.wzyx, s0, 0, 0");
    for (const CompileMode mode : {CompileMode::packed, CompileMode::scalar}) {
        // Flipping the sign bits before the test would turn 0 into 0x80000000 and 0x80000000 into
        // 0, and so give {1, 2, 1, 1} instead of {2, 1, 1, 2}.
        FourPixels pixels = pixelsWith(2, [](uint32_t) { return Inputs{{0, 0x80000000, bitsOf(1), 0}}; });
        for (PixelState& pixel : pixels) pixel.sample = [](uint32_t, const Register&) { return Register{1, 2, 3, 4}; };
        CompiledProgram(program, mode).run(pixels);
        const bool bPacked = mode == CompileMode::packed;
        EXPECT_EQ(pixels[0].outputs,
                  (bPacked ? Inputs{{2, 1, 1, 2}, {1, 2, 3, 4}} : Inputs{{2, 1, 1, 2}, {4, 3, 2, 1}}));
    }
}

/// The arithmetic and lane moves of a listing, in order.
std::string laneInstructions(const std::string& listing) {
    std::string result;
    for (size_t tab = listing.find('\t'); tab != listing.npos; tab = listing.find('\t', tab + 1)) {
        // On a last line without a newline the length becomes huge, and substr cuts it off at the
        // end of the listing.
        const std::string line = listing.substr(tab + 1, listing.find('\n', tab) - tab - 1);
        // A line such as "mulps xmm0, xmm1" adds "mulps " with its space. Lines with movaps are
        // left out, so plain loads, stores and copies of whole registers do not count.
        if (line.find("xmm") != line.npos && !line.starts_with("movaps")) result += line.substr(0, line.find(' ') + 1);
    }
    return result;
}

TEST(Packed, SpendsInstructionsOnlyOnLanesThatAreNeeded) {
    const struct {
        const char* text;
        OptionFlags flags;
        // The expected mnemonics, each followed by a space. An empty string means that nothing but
        // movaps may touch an xmm register: two reversals cancel, for instance, and two partial
        // immediates become one constant. For o0.xz from r0.yyxx, SSE4.1 stores y directly with
        // extractps, where SSE2 needs a pshufd first.
        const char* instructions;
    } kCases[] = {
        {"mul o0, v0.wzyx, v1.wzyx", kSse2, "mulps pshufd "},
        {"mov r0.x, v0.y; mov r0.y, v0.x; mov r0.zw, v0.xxwz; mov o0, r0", kSse2, "pshufd "},
        {"mov r0.xy, l(1, 2, 3, 4); mov r0.zw, l(5, 6, 7, 8); mov o0, r0", kSse2, ""},
        {"mov r0, v0.wzyx; mov o0, r0.wzyx", kSse2, ""},
        {"add r0.x, v0, v1; mov o0.x, r0", kSse2, "addps movss "},
        {"add r0, v0, v1; mov o0.xy, r0.zwzw", kSse2, "addps movhps "},
        {"add r0, v0, v1; mov o0.zw, r0.xyxy", kSse2, "addps movsd "},
        {"add r0, v0, v1; mov o0.xz, r0.yyxx", kSse2, "addps pshufd movss movss "},
        {"add r0, v0, v1; mov o0.xz, r0.yyxx", kPlainOptions, "addps extractps movss "},
        {"add r0.xy, v0.zwzw, v1; mov o0.xy, r0", kSse2, "movlps addps movsd "},
        {"add r0.zw, v0.xyxy, v1; mov o0.zw, r0", kSse2, "movhps addps movhps "},
        {"mov r0, v0; mov r0.xy, v1; mov o0, r0", kSse2, "shufpd "},
        {"mov r0, v0; mov r0.xz, v1; mov o0, r0", kPlainOptions, "blendps "},
        {"dp4 o0, v0, v1", kPlainOptions, "dpps "},
        {"mov r0, v0; if_nz r0.z; exception; endif", kSse2, ""},
    };
    for (const auto& [text, flags, instructions] : kCases) {
        const CompiledProgram program(assemble(text + std::string("; ret")), CompileMode::packed, flags);
        EXPECT_EQ(laneInstructions(program.listing()), instructions) << text << '\n' << program.listing();
    }
}

TEST(Packed, APartialOutputStoreWritesTheLanesThatItsShuffleSelects) {
    // The source selection goes by the destination's lane, not by the count of lanes written:
    // o0.zw from r0.xyyz takes the last two letters, y and z.
    const char* kStores[] = {"mov o0.xy, r0.zwzw", "mov o0.xy, r0.yzxx", "mov o0.zw, r0.xyyz", "mov o0.yz, r0.wwxx",
                             "mov o0.xyz, r0.zwxx", "mov o0.xzw, r0.wwxy", "mov o0.w, r0.yyyz",
                             "mov o0.xy, r0.zwzw; mov o1.xw, r0.zzzx"};
    // In pixel 0 the sum r0 is {11, 22, 33, 44}, so a store from the wrong lane shows in the
    // value.
    const FourPixels pixels = pixelsWith(2, [](uint32_t p) { return Inputs{{1 + p, 2, 3, 4}, {10, 20, 30 + p, 40}}; });
    for (const char* stores : kStores) {
        for (const OptionFlags flags : {kPlainOptions, kSse2}) {
            const std::string text = std::string("iadd r0, v0, v1; ") + stores + "; ret";
            EXPECT_TRUE(matchesInterpreter(assemble(text), pixels, CompileMode::packed, flags)) << text;
        }
    }
}

/// The mnemonics of the listing's instructions on general-purpose registers alone.
std::string wordInstructions(const std::string& listing) {
    std::string result;
    for (size_t tab = listing.find('\t'); tab != listing.npos; tab = listing.find('\t', tab + 1)) {
        const std::string line = listing.substr(tab + 1, listing.find('\n', tab) - tab - 1);
        // Just these four 32-bit names are looked for. An instruction on other registers, or on
        // 64-bit names such as rax, is not listed.
        const bool bWords = line.find("eax") != line.npos || line.find("edx") != line.npos ||
                            line.find("ecx") != line.npos || line.find("r8d") != line.npos;
        if (bWords && line.find("xmm") == line.npos) result += line.substr(0, line.find(' ') + 1);
    }
    return result;
}

TEST(Packed, MultipliesEachLaneByItsOwnConstantFactor) {
    const CompiledProgram program(assemble("imul null, o0, v0, l(3, 7, 0, 1); ret"), CompileMode::packed, kSse2);
    // Three is one lea, x + 2x; seven is 8x - x, with mov, shl and sub; zero is an xor; and one
    // needs no arithmetic.
    EXPECT_EQ(wordInstructions(program.listing()), "lea mov shl sub xor ") << program.listing();
    EXPECT_THAT(program.listing(), Not(HasSubstr("pmuludq")));

    // Products keep their low 32 bits: in pixel 0, y times 7 is 0xFFFFFFF9, and 0x80000000 times
    // -2147483648 leaves 0.
    const FourPixels pixels = pixelsWith(1, [](uint32_t p) { return Inputs{{p, ~p, 0x9E3779B9 * (p + 1), 0x80000000}}; });
    for (const char* factors : {"l(3, 7, 0, 1)", "l(-1, 45, 100, -2147483648)", "l(1, 1, 1, 1)", "l(6, 6, 6, 6)",
                                "l(8, 8, 8, 8)", "l(1, 0, 1, 0)"}) {
        // A partial target needs just the factors of the lanes it writes, so o0.w uses the last
        // one alone.
        for (const char* target : {"o0", "o0.xz", "o0.w"}) {
            const std::string text = std::string("imul null, ") + target + ", v0, " + factors + "; ret";
            for (const OptionFlags flags : {kPlainOptions, kSse2})
                EXPECT_TRUE(matchesInterpreter(assemble(text), pixels, CompileMode::packed, flags)) << text;
        }
    }
}

TEST(Packed, AScratchLaneInALoopIsNeitherMergedNorStored) {
    // r1.x is written and read within one round, and r1 is not used after the loop, so its old
    // lanes and its value at the end of a block do not matter.
    const CompiledProgram program(
        assemble("mov r0, v0; loop; mul r1.x, r0.y, r0.y; add r0, r0, r1.x; breakc_nz r0.x; endloop; mov o0, r0; ret"),
        CompileMode::packed);
    // A blendps would mean that the new lane is merged into the old register, and [rsi+0x10] that
    // r1 goes to memory.
    EXPECT_THAT(program.listing(), Not(HasSubstr("blendps")));
    EXPECT_THAT(program.listing(), Not(HasSubstr("[rsi+0x10]")));
}

}  // namespace
}  // namespace sm4test
