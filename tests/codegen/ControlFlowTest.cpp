#include <regex>

#include "JexShaderCompiler/support/Errors.h"
#include "codegen/Shapes.h"

namespace sm4test {
namespace {

/// The passes would turn many of these small constructs into something else before the generators saw them.
constexpr OptionFlags kFlowUntouched =
    kPlainOptions & ~(OPT_IF_TO_MOVC | OPT_FOLD_AND_UNROLL | OPT_ROTATE_LOOPS | OPT_FLATTEN_IFS |
                      OPT_REFOLD_CONDITIONAL_BRANCHES | OPT_INLINE_SUBROUTINES);

/// "@" leaves a trace of its own in r0.x, so the output tells which way a pixel went; one that is not there keeps the
/// outputs that it came with.
SM4Program traced(std::string_view text) {
    std::string expanded = "dcl_indexable_temp x0[2]; mov r0, 0; mov x0[0], 0; mov x0[1], 0;";
    for (size_t i = 0; i < text.size(); ++i) {
        expanded += text[i] == '@' ? "imad r0.x, r0.x, 31, " + std::to_string(i) + "; mov o0.x, r0.x;"
                                   : std::string(1, text[i]);
    }
    return assemble(expanded);
}

// v0.x and v0.y are conditions, v0.z = v0.x + 2 * v0.y, and v0.w is the pixel's number.
const char* const kPrograms[] = {
    "if_nz v0.x; @ if_z v0.y; @ else; @ mov o1, 5; endif; @ else; @ if_nz v0.y; @ endif; endif; @",
    "loop; @ ige r1.x, r0.y, v0.z; breakc_nz r1.x; iadd r0.y, r0.y, 1; @ endloop; @",
    "loop; iadd r0.y, r0.y, 1; ilt r1.x, 4, r0.y; breakc_nz r1.x; @ continuec_nz v0.x; @"
    "  if_nz v0.y; @ break; endif; @ endloop; @",
    "loop; iadd r0.y, r0.y, 1; ilt r1.x, v0.w, r0.y;"
    "  if_nz v0.x; @ if_nz r1.x; break; endif; @ else; if_z r1.x; @ continue; endif; @ breakc_nz v0.y; endif;"
    "  @ ilt r1.x, 5, r0.y; breakc_nz r1.x; endloop; @",
    "loop; iadd r0.y, r0.y, 1; ilt r1.x, 3, r0.y; breakc_nz r1.x; mov r0.z, 0;"
    "  loop; ige r1.x, r0.z, v0.z; breakc_nz r1.x; iadd r0.z, r0.z, 1; continuec_z v0.x; @ endloop; @ endloop",
    "switch v0.z; case 0; @ break; case 1; @ default; @ breakc_nz v0.x; @ case 3; @ break; endswitch; @",
    "switch v0.z; case 2; @ switch v0.w; case 1; @ case 2; @ break; endswitch; @ case 1; if_nz v0.w; break; endif; @"
    "  endswitch; @",
    "switch 1; case 0; @ case 1; @ breakc_nz v0.x; @ case 2; @ if_nz v0.y; break; endif; default; @ endswitch; @",
    "loop; iadd r0.y, r0.y, 1; ilt r1.x, 3, r0.y; breakc_nz r1.x; iadd r1.y, r0.y, v0.z;"
    "  switch r1.y; case 2; @ continue; case 3; @ break; case 5; @ ret; default; @ endswitch; @ endloop; @",
    "@ if_nz v0.x; @ retc_nz v0.y; @ else; if_nz v0.y; ret; endif; endif; @ retc_z v0.w; @ mov o1, 1",
    "loop; @ iadd r0.y, r0.y, 1; loop; ieq r1.x, r0.y, v0.z; retc_nz r1.x; @ break; endloop;"
    "  ilt r1.x, r0.y, 2; breakc_z r1.x; endloop; @",
    "mov r2.x, v0.y; if_nz v0.x; mov x0[r2.x], 9; endif; mov o0.w, x0[0].x; mov o1.w, x0[1].y",
    "loop; @ iadd r0.y, r0.y, 1; ine r1.x, r0.y, v0.w; if_z r1.x; @ endif; ige r1.y, v0.z, r0.y; breakc_z r1.y; @"
    "  uge r1.x, 3, r0.y; breakc_z r1.x; @ endloop; @",
};

TEST(ControlFlow, EveryPixelTakesItsOwnWayUnderAllLanePatterns) {
    for (const char* text : kPrograms) {
        const SM4Program program = traced(text);
        for (const OptionFlags options : {kFlowUntouched, kPlainOptions}) {
            inEveryShape(
                [&](CompileMode mode, OptionFlags flags) {
                    const CompiledProgram compiled(program, mode, flags);
                    // One-pixel code only needs the four combinations of the two conditions.
                    const bool bFourPixels = compiled.shape() == CodeKind::soa;
                    for (uint32_t patterns = bFourPixels ? 0 : 0xCA; patterns <= (bFourPixels ? 0xFF : 0xCA);
                         ++patterns) {
                        FourPixels actual = pixelsWith(2, [&](uint32_t p) {
                            const uint32_t x = patterns >> p & 1, y = patterns >> (4 + p) & 1;
                            return Inputs{{x, y, x + 2 * y, p}};
                        });
                        FourPixels expected = actual;
                        compiled.run(actual);
                        for (size_t p = 0; p < actual.size(); ++p) {
                            interpret(program, expected[p], compiled.shape());
                            ASSERT_EQ(actual[p].outputs, expected[p].outputs)
                                << text << "\npatterns " << patterns << ", pixel " << p;
                        }
                    }
                },
                options);
        }
    }
}

// Pixel p goes round the loop p + 1 times, so the pixels leave it one by one while the values that the loop carries
// from round to round are stored under a mask.
const char* const kCarryingLoops[] = {
    "mov r1, v0; mov r2, 0; loop; ilt r3.x, v0.w, r2.x; breakc_nz r3.x;"
    "  mul r3.y, r1.x, r1.x; add r1.x, r3.y, -r1.y; add r1.y, r1.y, 0.5; iadd r2.x, r2.x, 1; endloop;"
    "  mov o0, r1; mov o1, r2",
    // A swap reads each value after the other has been stored over it.
    "mov r1, v0; mov r2, 0; loop; ilt r3.x, v0.w, r2.x; breakc_nz r3.x;"
    "  mov r3.x, r1.x; mov r1.x, r1.y; mov r1.y, r3.x; add r1.z, r1.z, r1.x; iadd r2.x, r2.x, 1; endloop;"
    "  mov o0, r1; mov o1, r2",
    // A maths call may destroy every register.
    "mov r1, v0; mov r2, 0; loop; ilt r3.x, v0.w, r2.x; breakc_nz r3.x;"
    "  exp r3.y, r1.x; add r1.x, r1.x, 0.25; mul r1.y, r1.y, r3.y; iadd r2.x, r2.x, 1; endloop;"
    "  mov o0, r1; mov o1, r2",
    // More carried values than registers for them, a break from the middle and a continue.
    "mov r1, v0; mov r2, v0.yzwx; mov r4, 0; loop; iadd r4.x, r4.x, 1; ilt r3.x, v0.w, r4.x;"
    "  if_nz r3.x; break; endif; add r1, r1, r2; ieq r3.z, r4.x, 2; continuec_nz r3.z;"
    "  add r2.xy, r2.xyxx, r1.zwzz; endloop; mov o0, r1; mov o1, r2",
    // The block after the loop is also where every pixel goes that passes it by, here all of them.
    "mov r1, v0; mov r2, 0; lt r3.w, v0.z, 1.0; if_nz r3.w; loop; ilt r3.x, v0.w, r2.x; breakc_nz r3.x;"
    "  add r1.x, r1.x, r1.y; iadd r2.x, r2.x, 1; endloop; endif; mov o0, r1; mov o1, r2",
};

/// Output 0 against the interpreter's, in every shape, with the flow as written and as the options rework it.
void expectEveryShapeMatches(const SM4Program& program, const FourPixels& pixels, const char* text) {
    for (const OptionFlags options : {kFlowUntouched, kPlainOptions}) {
        inEveryShape(
            [&](CompileMode mode, OptionFlags flags) {
                EXPECT_TRUE(matchesInterpreter(program, pixels, mode, flags, [](size_t o) { return o == 0; })) << text;
            },
            options);
    }
}

TEST(ControlFlow, ValuesCarriedAroundALoopLeaveItRightWithEveryPixel) {
    const FourPixels pixels = pixelsWith(2, [](uint32_t p) {
        return Inputs{{bitsOf(0.5f + 0.25f * p), bitsOf(0.75f - p), bitsOf(2.0f), p}};
    });
    for (const char* text : kCarryingLoops) {
        const SM4Program program = assemble(text);
        expectEveryShapeMatches(program, pixels, text);
        // The loop keeps its first carried value in a register of its own.
        const CompiledProgram soa(program, CompileMode::preferSOA, kFlowUntouched);
        EXPECT_NE(soa.listing().find("xmm15"), std::string::npos) << text << "\n" << soa.listing();
    }
}

// Every pixel goes round five times, so the loop's stores write all four lanes, and a value that one of them takes
// from a carried value's last read may be computed in that value's register.
struct RunningValue {
    const char* text;
    bool bInPlace;  ///< A carried value's register is the destination of the float arithmetic itself.
};
const RunningValue kRunningValues[] = {
    {"mov r1, v0; mov r2, 0; loop; ige r3.x, r2.x, 5; breakc_nz r3.x;"
     "  add r1.x, r1.x, r1.y; mul r1.y, 0.5, r1.y; iadd r2.x, r2.x, 1; endloop; mov o0, r1; mov o1, r2",
     true},
    // Four sums and a counter, as many values as the loop has registers for.
    {"mov r1, v0; mov r2, 0; loop; ige r3.x, r2.x, 5; breakc_nz r3.x;"
     "  mul r3, v0.yzwx, 0.5; add r1, r1, r3; iadd r2.x, r2.x, 1; endloop; mov o0, r1; mov o1, r2",
     true},
    // A sum that is read twice in a round is first copied into the file, and the copy is summed.
    {"mov r1, v0; mov r2, 0; loop; ige r3.x, r2.x, 5; breakc_nz r3.x;"
     "  mul r3, r1.yzwx, 0.5; add r1, r1, r3; iadd r2.x, r2.x, 1; endloop; mov o0, r1; mov o1, r2",
     false},
    // The same around an integer division, one of the steps that lock the most registers of the file.
    {"mov r1, v0; mov r2, 0; loop; ige r3.x, r2.x, 5; breakc_nz r3.x;"
     "  mul r4, r1, 16.0; ftoi r4, r4; iadd r5, r4.yzwx, 7; idiv r6, r7, r4, r5; itof r6, r6; itof r7, r7;"
     "  add r6, r6, r7; mul r6, r6, 0.125; add r1, r1, r6; iadd r2.x, r2.x, 1; endloop; mov o0, r1; mov o1, r2",
     true},
    // The old value is read again after the new one has been computed, and the new one after its store.
    {"mov r1, v0; mov r2, 0; loop; ige r3.x, r2.x, 5; breakc_nz r3.x;"
     "  add r3.x, r1.x, r1.y; mul r3.y, r1.x, 3.0; mov r1.x, r3.x; add r1.z, r1.z, r3.y; mul r1.w, r1.x, r1.w;"
     "  iadd r2.x, r2.x, 1; endloop; mov o0, r1; mov o1, r2",
     true},
    {"mov r1, v0; mov r2, 0; loop; ige r3.x, r2.x, 5; breakc_nz r3.x;"
     "  mov r4.x, r1.x; add r1.x, r1.x, r1.y; exp r3.z, r1.w; mul r1.w, r3.z, r4.x; mul r1.y, r1.y, 0.5;"
     "  iadd r2.x, r2.x, 1; endloop; mov o0, r1; mov o1, r2",
     true},
    // Only the first operand can be the destination of a division, a comparison or a difference.
    {"mov r1, v0; mov r2, 0; loop; ige r3.x, r2.x, 5; breakc_nz r3.x;"
     "  div r1.x, r1.y, r1.x; ge r1.z, r1.z, r1.w; add r1.w, r1.y, -r1.w; iadd r2.x, r2.x, 1; endloop;"
     "  mov o0, r1; mov o1, r2",
     false},
    // A break from the middle reads the new value after the exit, and a maths call comes between two of them.
    {"mov r1, v0; mov r2, 0; loop; add r1.x, r1.x, 1.0; ige r3.x, r2.x, 3; breakc_nz r3.x;"
     "  exp r3.y, r1.y; add r1.y, r1.y, r3.y; mul r1.z, r1.z, r1.x; iadd r2.x, r2.x, 1; endloop;"
     "  mov o0, r1; mov o1, r2",
     true},
    // The counter's new value is read by the round's test after its store, as in a rotated loop.
    {"mov r1, v0; mov r2, 0; ige r3.x, r2.x, 5; loop; breakc_nz r3.x; add r1.x, r1.x, r1.y; iadd r2.x, r2.x, 1;"
     "  ige r3.x, r2.x, 5; iadd r2.y, r2.x, r2.x; endloop; mov o0, r1; mov o1, r2",
     true},
    // Only the inner loop has registers of its own, and the outer one carries its sum around it.
    {"mov r1, v0; mov r2, 0; loop; ige r3.x, r2.y, 2; breakc_nz r3.x; mov r2.x, 0;"
     "  loop; ige r3.x, r2.x, 3; breakc_nz r3.x; add r1.x, r1.x, r1.y; iadd r2.x, r2.x, 1; endloop;"
     "  add r1.y, r1.y, r1.x; iadd r2.y, r2.y, 1; endloop; mov o0, r1; mov o1, r2",
     true},
};

TEST(ControlFlow, ARunningValueIsComputedInItsLoopRegisterOnlyWhereNothingElseNeedsTheOldOne) {
    const FourPixels pixels = pixelsWith(2, [](uint32_t p) {
        return Inputs{{bitsOf(0.5f + 0.25f * p), bitsOf(0.75f - p), bitsOf(2.0f - p), bitsOf(1.5f * p)}};
    });
    const std::regex inPlace(R"((addps|subps|mulps|divps|cmpps) xmm1[1-5], )");
    for (const auto& [text, bInPlace] : kRunningValues) {
        const SM4Program program = assemble(text);
        expectEveryShapeMatches(program, pixels, text);
        const CompiledProgram soa(program, CompileMode::preferSOA, kFlowUntouched);
        EXPECT_EQ(std::regex_search(soa.listing(), inPlace), bInPlace) << text << "\n" << soa.listing();
    }
}

// Loops whose first block only tests a value that the rounds compute, as rotation leaves them. Going round again may
// take that test at the end of the loop, where the value is still in its register.
struct TestedLoop {
    const char* text;
    bool bTestedAtTheEnd;  ///< The last block itself decides whether to go round again.
};
const TestedLoop kTestedLoops[] = {
    // The test's value is read after the loop, and the counter after the comparison that reads it.
    {"mov r1, v0; mov r2, 0; ige r3.x, r2.x, 3; loop; breakc_nz r3.x; add r1.x, r1.x, r1.y; iadd r2.x, r2.x, 1;"
     "  ige r3.x, r2.x, 3; endloop; mov o0, r1; mov o1, r2; mov o1.z, r3.x",
     true},
    // The body reads the test's value too, and the jump is on zero.
    {"mov r1, v0; mov r2, 0; ilt r3.x, r2.x, 4; loop; breakc_z r3.x; iadd r2.y, r2.y, r3.x; mul r1.y, r1.y, 0.5;"
     "  iadd r2.x, r2.x, 1; ilt r3.x, r2.x, 4; endloop; mov o0, r1; mov o1, r2; mov o1.z, r3.x",
     true},
    // A break from the middle leaves with the value of the round before.
    {"mov r1, v0; mov r2, 0; ige r3.x, r2.x, 5; loop; breakc_nz r3.x; iadd r2.x, r2.x, 1; ieq r4.x, r2.x, 2;"
     "  breakc_nz r4.x; add r1.x, r1.x, r1.y; ige r3.x, r2.x, 5; endloop; mov o0, r1; mov o1, r2; mov o1.z, r3.x",
     true},
    // Every pixel leaves on its own, so the loop works on masks.
    {"mov r1, v0; mov r2, 0; ige r3.x, r2.x, 5; loop; breakc_nz r3.x; ilt r4.x, v0.w, r2.x; breakc_nz r4.x;"
     "  add r1.x, r1.x, r1.y; iadd r2.x, r2.x, 1; ige r3.x, r2.x, 5; endloop; mov o0, r1; mov o1, r2; mov o1.z, r3.x",
     false},
    // Some pixels pass the loop by, so it works on masks, and its exit is entered from outside it as well.
    {"mov r1, v0; mov r2, 0; mov r3, 0; lt r3.w, v0.z, 1.0; if_nz r3.w; ige r3.x, r2.x, 3; loop; breakc_nz r3.x;"
     "  add r1.x, r1.x, r1.y; iadd r2.x, r2.x, 1; ige r3.x, r2.x, 3; endloop; endif; mov o0, r1; mov o1, r2;"
     "  mov o1.z, r3.x",
     false},
    // The same with every pixel on one side, where the exit's other way in comes from a jump of all four.
    {"mov r1, v0; mov r2, 0; mov r3, 0; ieq r3.w, r2.x, 0; if_nz r3.w; ige r3.x, r2.x, 3; loop; breakc_nz r3.x;"
     "  add r1.x, r1.x, r1.y; iadd r2.x, r2.x, 1; ige r3.x, r2.x, 3; endloop; endif; mov o0, r1; mov o1, r2;"
     "  mov o1.z, r3.x",
     true},
    // The inner loop's test is read by the outer loop, which carries it around.
    {"mov r1, v0; mov r2, 0; loop; ige r3.y, r2.y, 2; breakc_nz r3.y; mov r2.x, 0; ige r3.x, r2.x, 3; loop;"
     "  breakc_nz r3.x; add r1.x, r1.x, r1.y; iadd r2.x, r2.x, 1; ige r3.x, r2.x, 3; endloop; iadd r2.z, r2.z, r3.x;"
     "  iadd r2.y, r2.y, 1; endloop; mov o0, r1; mov o1, r2",
     true},
    // Five values the rounds compute with take every register, and the test stays in memory.
    {"mov r1, v0; mov r2, 0; ige r3.x, r2.x, 5; loop; breakc_nz r3.x; mul r4, v0.yzwx, 0.5; add r1, r1, r4;"
     "  iadd r2.x, r2.x, 1; ige r3.x, r2.x, 5; endloop; mov o0, r1; mov o1, r2; mov o1.z, r3.x",
     false},
};

TEST(ControlFlow, ALoopTestedAtItsEndLeavesAndGoesRoundAsTestedAtItsStart) {
    const FourPixels pixels = pixelsWith(2, [](uint32_t p) {
        return Inputs{{bitsOf(0.5f + 0.25f * p), bitsOf(0.75f - p), bitsOf(p < 2 ? 0.5f : 2.0f), p}};
    });
    // The test is taken on the loop's register once in front of the body and once behind it.
    const std::regex testOfARegister(R"(movd (e\w+), xmm1[1-5]\n\S+\ttest \1, \1)");
    for (const auto& [text, bTestedAtTheEnd] : kTestedLoops) {
        const SM4Program program = assemble(text);
        expectEveryShapeMatches(program, pixels, text);
        const std::string listing = CompiledProgram(program, CompileMode::preferSOA, kFlowUntouched).listing();
        const auto tests = std::distance(std::sregex_iterator(listing.begin(), listing.end(), testOfARegister),
                                         std::sregex_iterator());
        EXPECT_EQ(tests == 2, bTestedAtTheEnd) << text << "\n" << listing;
    }
}

TEST(ControlFlow, OnlyAnActivePixelRaisesTheException) {
    const SM4Program program = assemble(
        "loop; breakc_z v0.y; if_nz v0.x; breakc_nz v0.z; exception; endif; break; endloop;"
        "switch v0.w; case 9; exception; endswitch");
    for (const bool bReached : {false, true}) {
        FourPixels pixels = pixelsWith(1, [&](uint32_t p) { return Inputs{{p == 2, 1, !bReached, p}}; });
        CompiledProgram(program, CompileMode::preferSOA).run(pixels);
        EXPECT_EQ(pixels[2].raisedException, bReached);
    }
}

TEST(ControlFlow, SubroutinesHaveTheirOwnFramesAndAnExceptionLeavesThemAll) {
    const SM4Program program = assemble(
        "itof r0, v0; call L1; callc_nz v0.x, L2; mov o0, r0; ret;"
        "label L1; add r1, r0, 1.0; sincos r0, null, r1; add r0, r0, r1; retc_nz v0.y; call L2; ret;"
        "label L2; if_nz v0.z; exception; endif; mul r1, r0, r0; exp r0, r0; add r0, r0, r1; ret");
    const FourPixels pixels = pixelsWith(1, [](uint32_t p) { return Inputs{{p & 1, p >> 1, p == 0 || p == 3, 0}}; });
    for (const CompileMode mode : {CompileMode::scalar, CompileMode::packed}) {
        EXPECT_TRUE(matchesInterpreter(program, pixels, mode, kFlowUntouched));
    }
}

TEST(ControlFlow, AnOperationWithoutCodeFailsTheCompile) {
    inEveryShape([](CompileMode mode, OptionFlags flags) {
        EXPECT_THROW(CompiledProgram(assemble("ld o0, v0, t0"), mode, flags), ErrorCode);
    });
}

}  // namespace
}  // namespace sm4test
