/*
 * Pushes program size and nesting up to the limits, and one step past them for mask levels. The
 * programs are generated with repeated() and compared with the interpreter, so a large program
 * must be right and not merely compile.
 */
#include "jit_front/Fixture.h"

namespace sm4test {
namespace {

TEST(Limits, EveryRegisterLiveAcrossABranch) {
    // r0 to r8190 and the accumulator r8191 make 8192 registers. The xor chain reads each of them
    // after the branch, so a lost value reaches o0.
    expectRightInEveryShape("mov r8191, 0;" + repeated("iadd r#, v0, #;", 8191) + "if_nz v0.y; not r4100, r0; endif;" +
                            repeated("xor r8191, r8191, r#;", 8191) + "mov o0, r8191");
}

TEST(Limits, AChainOfFunctions) {
    std::string text = "mov r0, v0; call L0; mov o0, r0; ret;";
    for (int i = 0; i < 300; ++i) {
        text += "label L" + std::to_string(i) + "; imad r0, r0, 3, " + std::to_string(i) + ";";
        // Each function calls the next and L299 ends the chain, so without inlining the calls nest
        // 300 deep.
        text += i < 299 ? "call L" + std::to_string(i + 1) + "; ret;" : "ret";
    }
    expectRightInEveryShape(text);
    expectRightInEveryShape(text, kPlainOptions & ~OPT_INLINE_SUBROUTINES);
    EXPECT_EQ(CompiledProgram(assemble(text), CompileMode::preferSOA).shape(), CodeKind::soa);
}

TEST(Limits, ThousandsOfBlocksStillDiverge) {
    // The condition tests a bit of a value that both branches change, so the pixels keep choosing
    // anew.
    const char* branch = "and r1.x, r0.x, 2; if_nz r1.x; iadd r0, r0, #; else; imad r0, r0, 5, v0; endif;";
    expectRightInEveryShape("mov r0, v0;" + repeated(branch, 1000) + "mov o0, r0");
}

TEST(Limits, WithoutLivenessAPartialWriteKeepsTheOtherComponents) {
    // Only x is overwritten; y, z and w must still come from v0 at the end.
    expectRightInEveryShape("mov r0, v0; emit; mov r0.x, 7;" + repeated("emit;", 3000) + "mov o0, r0");
}

TEST(Limits, OneVeryLongBlock) {
    expectRightInEveryShape("mov r0, v0; mov r1, v1;" + repeated("xor r1, r1, r0.yzwx; iadd r0, r0, r1;", 10000) +
                            "mov o0, r0");
}

TEST(Limits, MaskLevels) {
    const auto nested = [](uint32_t depth) {
        return "mov r0, v0;" + repeated("if_nz r0.x; iadd r0.y, r0.y, #;", depth) + repeated("endif;", depth) +
               "mov o0, r0";
    };
    expectRightInEveryShape(nested(128));
    // Each kind of code has its own limit and its own exception: 128 levels here, and 1000 for
    // scalar code below.
    EXPECT_THROW(CompiledProgram(assemble(nested(129)), CompileMode::preferSOA), EMaskLevelsOutOfRange);
    EXPECT_TRUE(matchesInterpreter(assemble(nested(1000)), somePixels(), CompileMode::scalar));
    EXPECT_THROW(CompiledProgram(assemble(nested(1001)), CompileMode::scalar), EStackOutOfRange);
}

}  // namespace
}  // namespace sm4test
