/*
 * Runs optimization passes one at a time on short assembly texts and compares the instruction
 * listing that results with the listing of an expected text. Both texts are assembled, split into
 * declarations and body, checked and printed by the same helper, the expected one with a pass that
 * does nothing. Rows without an expected text assert that the pass declines, which guards the
 * conditions under which a rewrite would change the program's meaning or make it too long. The
 * cost model test checks a chosen code kind instead, and the last test also hands its programs to
 * a check in each shape.
 */
#include "JexShaderCompiler/passes/Passes.h"

#include <functional>

#include "JexShaderCompiler/sm4/SM4Text.h"
#include "jit_front/Fixture.h"

namespace sm4test {
namespace {

using Pass = std::function<void(Program&, const Declarations&)>;

std::string listingAfter(const Pass& pass, const std::string& text) {
    // Kept as a named local because body is only a view of it and must not outlive it.
    const SM4Program source = assemble(text);
    std::span<const SM4Instruction> body = source;
    const Declarations declarations = readDeclarations(body);
    Program program(body);
    // Comes before the pass, so it sees the program as it was written and not what the pass made
    // of it.
    checkStructure(program.records);
    pass(program, declarations);

    std::string listing;
    // One line per record, so a nop that a pass leaves behind counts as a difference and has to
    // appear in the expected text.
    for (const SM4Instruction* record : program.records) listing += formatSM4Instruction(*record) + "\n";
    return listing;
}

struct Rewrite {
    std::string before;
    std::optional<std::string> after = std::nullopt;  ///< Nothing where the pass must leave the program alone.
};

void expectRewrites(const Pass& pass, std::initializer_list<Rewrite> rewrites) {
    for (const auto& [before, after] : rewrites) {
        // Printing the expected text through an empty pass makes spacing and separators in the
        // table irrelevant; only the instructions are compared.
        EXPECT_EQ(listingAfter(pass, before), listingAfter([](auto&, auto&) {}, after.value_or(before))) << before;
    }
}

// Adapts passes that need no declarations. A plain function of this type matches here exactly,
// while lambdas and passes that take the declarations too convert to Pass and reach the overload
// above.
void expectRewrites(void (*pass)(Program&), std::initializer_list<Rewrite> rewrites) {
    expectRewrites([pass](Program& program, auto&) { pass(program); }, rewrites);
}

TEST(Passes, RemoveDeadControlFlowInOneWalk) {
    // Code after a ret or a break, or in a switch ahead of its first case, can't be reached and
    // goes, and so do constructs that then do nothing. The second row marks the limit of a single
    // walk: the inner if vanishes, but the outer one, empty only as a result, stays.
    expectRewrites(removeDeadControlFlow, {{"if_nz r0.x; else; endif; if_z r0.x; endif; ret; ret; ret", "ret"},
                                           {"if_nz r0.x; if_nz r0.y; endif; endif", "if_nz r0.x; endif"},
                                           {"loop; break; loop; emit; endloop; endloop; cut", "cut"},
                                           {"switch r0.x; emit; endswitch; cut", "cut"},
                                           {"switch r0.x; switch r0.y; case 1; endswitch; case 2; cut; endswitch",
                                            "switch r0.x; case 2; cut; endswitch"}});
}

TEST(Passes, ExpandAndFoldConditionalBranches) {
    // The second row holds a conditional call that already sits inside an if, and it must stay as
    // it is.
    expectRewrites(expandConditionalCalls,
                   {{"callc_z r0.x, L1; ret; label L1; ret", "if_z r0.x; call L1; endif; ret; label L1; ret"},
                    {"if_nz r1.x; callc_z r0.x, L1; endif; ret; label L1; ret"}});
    expectRewrites(expandConditionalBreaks, {{"loop; breakc_nz r0.x; continuec_z r0.y; endloop",
                                              "loop; if_nz r0.x; break; endif; if_z r0.y; continue; endif; endloop"}});
    // Folding reuses the place of the three records: the if becomes the conditional jump and the
    // other two become nops, so the number of records doesn't change.
    expectRewrites(foldConditionalBranches,
                   {{"loop; if_z r0.x; break; endif; endloop; if_nz r0.y; call L1; endif; ret; label L1; ret",
                     "loop; breakc_z r0.x; nop; nop; endloop; callc_nz r0.y, L1; nop; nop; ret; label L1; ret"}});
}

TEST(Passes, ConvertIfToMovc) {
    // movc takes its first source where the condition is nonzero, so if_z swaps the arms. Without
    // an else the destination supplies the old value, which is why a lone write to o0 is left
    // alone. Writing r0 is fine as the last move, but as the first it would change the condition,
    // or the index of cb0[r0.x], before the second movc reads it. In the last row the arms write
    // elements picked by different registers.
    expectRewrites(convertIfToMovc,
                   {{"if_z r0.y; mov_sat o0, r1; else; mov_sat o0, r2; endif", "movc_sat o0, r0.y, r2, r1"},
                    {"if_nz r0.zwxy; mov r1.yw, r2; endif", "movc r1.yw, r0.z, r2, r1.xyxw"},
                    {"if_nz r0.x; mov r1, r2; mov r0, r3; endif", "movc r1, r0.x, r2, r1; movc r0, r0.x, r3, r0"},
                    {"if_nz r0.x; mov o0, r1; endif"},
                    {"if_nz r0.x; mov r0, r1; mov r2, r3; endif"},
                    {"if_nz cb0[r0.x].x; mov r0, r1; mov r2, r3; endif"},
                    {"dcl_indexable_temp x0[4]; if_nz r0.x; mov x0[r1.x], r3; else; mov x0[r2.x], r4; endif"}});
}

TEST(Passes, InlineSubroutines) {
    const auto inlining = [](Inlining extent) {
        return [extent](Program& program, auto&) { inlineSubroutines(program, extent); };
    };
    for (const Inlining extent : {Inlining::moderate, Inlining::complete}) {
        // Inlined subroutines keep their label and ret but lose their body. In the first row L1
        // takes in L257 as well, so one call becomes emit and cut. An early retc has no equivalent
        // in the caller's straight code, and a subroutine that calls itself has no end to its
        // expansion, so both stay calls.
        expectRewrites(inlining(extent),
                       {{"call L1; call L257; ret; label L1; emit; call L257; ret; label L257; cut; ret",
                         "emit; cut; cut; ret; label L1; ret; label L257; ret"},
                        {"call L1; ret; label L1; ret", "ret; label L1; ret"},
                        {"call L1; ret; label L1; retc_z r0.x; emit; ret"},
                        {"call L1; ret; label L1; call L1; ret"}});
    }

    // 40 calls of a 40-instruction body grow to 1600 instructions: too many for the moderate
    // extent, accepted by the complete one.
    const std::string manyCalls = repeated("call L1;", 40) + "ret; label L1;" + repeated("emit;", 40) + "ret";
    expectRewrites(inlining(Inlining::moderate), {{manyCalls}});
    expectRewrites(inlining(Inlining::complete), {{manyCalls, repeated("emit;", 1600) + "ret; label L1; ret"}});
}

TEST(Passes, UnrollLoopsThatTestTheirCounter) {
    // The counter is r0.y, so the literal's second component, -1, is the step. From l(9, 3) it
    // runs 3, 2, 1, 0, which makes three trips; reading the x components by mistake would see 9.
    const std::string step = "not r1, r1; iadd r0.y, l(9, -1), r0;";
    const auto loopFrom = [&](const std::string& start) { return start + "; loop; breakc_z r0.y;" + step + "endloop"; };
    // The start value must be known on entry to the loop. An input, an addition made under a
    // condition or a value set in the other arm of an if therefore prevents unrolling.
    expectRewrites(unrollBreakLoops,
                   {{loopFrom("mov r0, l(9, 3)"), "mov r0, l(9, 3);" + repeated(step, 3)},
                    {loopFrom("mov r0, 1; iadd r0, r0, 1"), "mov r0, 1; iadd r0, r0, 1;" + repeated(step, 2)},
                    {loopFrom(repeated("nop;", 20) + "mov r0, 20")},
                    {loopFrom("mov r0, 19")},  // Too much growth.
                    {loopFrom("mov r0, v0")},
                    {loopFrom("mov r0, 1; if_nz v0.x; iadd r0, r0, 1; endif")},
                    {"if_nz v0.x; mov r0, 1; else;" + loopFrom("nop") + "; endif"},
                    {"mov r0, 2; loop; breakc_z r0.x; loop; iadd r0, r0, -1; breakc_z v0.x; endloop; endloop"},
                    {"mov r0, 2; loop; breakc_z r0.x; iadd r0, r0, -1; emit; endloop"}});
}

TEST(Passes, UnrollLoopsThatCompareTheirCounter) {
    const auto loop = [](const std::string& start, const std::string& test, const std::string& exit) {
        return "mov r0.x, " + start + "; loop;" + test + ";" + exit + " r1.x; iadd r0.x, r0.x, 2; endloop";
    };
    // The test runs once more than the body, so a last copy of it follows the trips and leaves
    // r1.x with the value it had on leaving the loop.
    const auto unrolled = [](const std::string& start, const std::string& test, uint32_t trips) {
        return "mov r0.x, " + start + ";" + repeated(test + "; iadd r0.x, r0.x, 2;", trips) + test;
    };
    // With step 2, r0.x goes 0, 2, 4, 6 and the first loop leaves at 6 after three trips; the
    // second leaves at its first test. Counting 0, 2, 4, 6 steps over 5, so the equality never
    // holds there. The last row would need 2147483647 trips.
    expectRewrites(unrollCompareLoops,
                   {{loop("0", "ige r1.x, r0.x, 5", "breakc_nz"), unrolled("0", "ige r1.x, r0.x, 5", 3)},
                    {loop("9", "ilt r1.x, r0.x, 5", "breakc_z"), unrolled("9", "ilt r1.x, r0.x, 5", 0)},
                    {loop("1", "ieq r1.x, 5, r0.x", "breakc_nz"), unrolled("1", "ieq r1.x, 5, r0.x", 2)},
                    {loop("0", "ieq r1.x, r0.x, 5", "breakc_nz")},
                    {loop("0", "ilt r1.x, 5, r0.x", "breakc_nz")},
                    {loop("-2147483647", "ige r1.x, r0.x, 2147483647", "breakc_nz")}});
}

TEST(Passes, RotateLoops) {
    // The instructions ahead of the break are copied in front of the loop and again to its end. A
    // continue would jump past the copy at the end, and a loop with nothing after its break
    // already tests at the bottom, so neither is rotated.
    expectRewrites(rotateLoops, {{"loop; not r0, r0; emit; breakc_nz r0.x; not r1, r1; endloop",
                                  "not r0, r0; emit; loop; breakc_nz r0.x; not r1, r1; not r0, r0; emit; endloop"},
                                 {"loop; not r0, r0; breakc_nz r0.x; continuec_z r0.y; not r1, r1; endloop"},
                                 {"loop; not r0, r0; breakc_nz r0.x; endloop"}});
}

TEST(Passes, FlattenIfBlocks) {
    // What follows the endif is copied into both arms, and the constant move sinks from above the
    // condition into them. That is possible only where the condition doesn't need it: in the
    // second row r1 indexes the constant that is tested.
    expectRewrites(
        flattenIfBlocks,
        {{"mov r1, 1; not r0, r2; if_nz r0.x; not r3, r1; endif; not r4, r3; ret",
          "not r0, r2; if_nz r0.x; mov r1, 1; not r3, r1; not r4, r3; else; mov r1, 1; not r4, r3; endif; ret"},
         {"mov r1, 1; mov r0, cb0[r1.x]; if_nz r0.x; emit; endif; not r4, r3"},
         {"mov r5, 1;" + repeated("not r0, r0;", 4) + "if_nz r0.x; emit; endif"},
         {"sample_c r1, v0, t0, s0, 0; if_nz r0.x; not r2, r2; endif; exception"}});
}

TEST(Passes, CostModelChoosesTheShape) {
    using enum CompileMode;
    const std::string plain = repeated("add r0, r1, r2;", 20);
    const std::string sampling = "sample_l r0, r1, t0, s0, r2";
    const std::string scattered = "imul r3.z, r0.x, r1.y, r2.w";
    // The same text can give different kinds: the mode shifts the choice for plain arithmetic and
    // for sampling, while a subroutine call rules out SOA even when it is preferred.
    const std::tuple<std::string, CompileMode, CodeKind> cases[] = {
        {plain, automatic, CodeKind::soa},         {plain, automaticOnePixel, CodeKind::packed},
        {sampling, automatic, CodeKind::packed},   {sampling, preferSOA, CodeKind::soa},
        {scattered, automatic, CodeKind::scalar},  {plain + "call L1; ret; label L1; ret", preferSOA, CodeKind::packed},
        {"ret", automaticOnePixel, CodeKind::soa},
    };
    const auto choose = [](const std::string& text, CompileMode mode, SM4ProgramType type, bool sse41) {
        const SM4Program source = assemble(text);
        // The temporary Program lives until the call has returned, so passing its records straight
        // on is valid.
        return chooseCodeKind(Program(std::span(source).subspan(1)).records, mode, type, sse41);
    };
    for (const auto& [text, mode, kind] : cases)
        EXPECT_EQ(choose(text, mode, SM4ProgramType::pixel, false), kind) << text;
    EXPECT_EQ(choose(plain, preferSOA, SM4ProgramType::geometry, false), CodeKind::packed);
    EXPECT_EQ(choose(scattered, automatic, SM4ProgramType::pixel, true), CodeKind::packed);
}

}  // namespace
}  // namespace sm4test

namespace sm4test {
namespace {

TEST(Passes, UnrollLoopsInsideAnotherLoop) {
    // The enclosing loop counts from v0, which isn't known when compiling, so it has to remain a
    // loop while the one inside it is unrolled.
    const auto inner = [](const std::string& body) {
        return "mov r0, v0; mov r3, 0; loop; ilt r9.x, r0.x, 4; breakc_z r9.x; " + body + "; emit; iadd r0.x, r0.x, 1; "
               "mov o0, r3; endloop";
    };
    const std::string stepped =
        "mov r5.x, -1; mov r2.x, r5.x; loop; mov r2.x, r2.x; ige r6.x, 1, r2.x; breakc_z r6.x; iadd r3, r3, r2.x; "
        "iadd r7.x, r2.x, 1; mov r2.x, r7.x; endloop";
    // r2.x takes -1, 0 and 1, hence three trips, and the final test sees 2. The copy through r7.x
    // is turned round: r2.x is stepped directly and r7.x copied from it, so both registers still
    // end with the right value.
    const std::string trip = "ige r6.x, 1, r2.x; iadd r3, r3, r2.x; iadd r2.x, r2.x, 1; mov r7.x, r2.x;";
    expectRewrites(unrollInnerLoops,
                   {{inner(stepped), inner("mov r5.x, -1; mov r2.x, -1;" + repeated(trip, 3) +
                                           "ige r6.x, 1, r2.x")},
                    // Outermost loops are for the other passes.
                    {"mov r0.x, 0; loop; ige r1.x, r0.x, 3; breakc_nz r1.x; iadd r0.x, r0.x, 1; endloop"},
                    // The counter goes on from where the last iteration of the enclosing loop left it.
                    {inner("loop; ige r6.x, r2.x, 3; breakc_nz r6.x; iadd r3, r3, 1; iadd r2.x, r2.x, 1; endloop")}});
    for (const std::string& body :
         {stepped, std::string("loop; ige r6.x, r2.x, 3; breakc_nz r6.x; iadd r3, r3, 1; iadd r2.x, r2.x, 1; endloop")})
        expectRightInEveryShape("mov r2, 0;" + inner(body) + "; mov o1, r2");
}

}  // namespace
}  // namespace sm4test
