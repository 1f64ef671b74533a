/*
 * Looks for the effect of optimizations in the listing of the generated code, by counting or
 * locating mnemonics, and in the messages that loop-invariant motion prints. The same programs
 * usually also go through expectRightInEveryShape(), so an optimization has to show and still
 * leave the result right. Since the messages go to standard output, the motion tests capture it
 * around their compiles, and each capture has to be closed before the next one starts.
 */
#include "jit_front/Fixture.h"

namespace sm4test {
namespace {

size_t occurrences(const std::string& text, std::string_view word) {
    size_t count = 0;
    // Matches anywhere in the text, also inside longer words: "mul" finds mulps too, and "j" finds
    // every jump but also any other j.
    for (size_t at = 0; (at = text.find(word, at)) != std::string::npos; ++at) ++count;
    return count;
}

std::string listingOf(const std::string& text, CompileMode mode, OptionFlags flags = kPlainOptions) {
    // Declares cb0 up front, so the programs can read it without a declaration of their own.
    return CompiledProgram(assemble("dcl_constantBuffer cb0[4];" + text), mode, flags).listing();
}

TEST(Optimization, ShowsInTheCode) {
    // The count is exact with the plain options, and must be higher once the named option is
    // removed; 0 means there is no such comparison. In the "div " case the space keeps divps from
    // matching. The last program multiplies for r0.x = 0, 1 and 2 and leaves at 3, so full
    // unrolling needs no jump at all.
    const struct {
        const char* text;
        const char* mnemonic;
        size_t count;
        OptionFlags option;  ///< Without which there are more.
    } cases[] = {
        {"add o0.x, v1.x, v2.x; add o1.x, v2.x, v1.x", "addps", 1, 0},
        {"mul r0, v1, v2; mul o0.x, v1, v1; mov o0.x, v2", "mulps", 0, 0},
        {"mul r0, v1, v2; if_nz v0.x; mov o0.y, r0; endif", "mulps", 1, 0},
        {"if_nz cb0[1].x; mul o0, v1, v2; endif", "movmskps", 0, 0},
        {"if_nz v0.x; mul o0, v1, v2; endif", "movmskps", 1, 0},
        {"mov r0, v0; mov r0.x, cb0[1].x; emit; if_nz r0.x; mul o0, v1, v2; endif", "movmskps", 0, 0},
        {"mul o0.x, -v1.x, -v2.x", "xorps", 0, OPT_SINK_NEGATIONS},
        {"mul o0.x, -v1.x, v2.x; mul o1.x, v2.x, v1.x", "mulps", 1, OPT_SINK_NEGATIONS},
        {"mov r0, 4.0; div o0, v1, r0", "divps", 0, OPT_CONSTANT_FOLDING},
        {"udiv o0, o1, v0, 16", "div ", 0, OPT_CONSTANT_FOLDING},
        {"dcl_indexable_temp x0[4]; mov r0, 2; mov x0[r0.x], v1; mov o0, x0[r0.y]", "pcmpgtd", 0, OPT_CONSTANT_FOLDING},
        {"mov r0, 0; mov r1, v1; loop; ige r0.y, r0.x, 3; breakc_nz r0.y; mul r1, r1, v2; iadd r0.x, r0.x, 1; endloop; "
         "mov o0, r1",
         "j", 0, OPT_FOLD_AND_UNROLL},
    };
    for (const auto& [text, mnemonic, count, option] : cases) {
        const std::string listing = listingOf(text, CompileMode::preferSOA);
        EXPECT_EQ(occurrences(listing, mnemonic), count) << text << "\n" << listing;
        // The listing shows only that the optimization happened; this shows that the result
        // survived it. The declaration that listingOf() adds has to be repeated here.
        expectRightInEveryShape(std::string("dcl_constantBuffer cb0[4];") + text);
        if (option == 0) continue;
        EXPECT_GT(occurrences(listingOf(text, CompileMode::preferSOA, kPlainOptions & ~option), mnemonic), count)
            << text;
    }
}

TEST(Optimization, InliningLeavesNoCall) {
    const std::string text = "call L1; ret; label L1; mov o0, v1; call L2; ret; label L2; ret";
    EXPECT_EQ(occurrences(listingOf(text, CompileMode::scalar), "call"), 0u);
    EXPECT_GT(occurrences(listingOf(text, CompileMode::scalar, kPlainOptions & ~OPT_INLINE_SUBROUTINES), "call"), 0u);
    EXPECT_EQ(CompiledProgram(assemble(text), CompileMode::preferSOA).shape(), CodeKind::soa);
}

TEST(Optimization, EveryStreamReadStays) {
    // The reads are identical and the first two results are never used, yet neither merging equal
    // expressions nor removing dead code may drop one.
    const std::string reads = "sample_c r0, v1, t0, s0, 0; sample_c r1, v1, t0, s0, 0; sample_c o0, v1, t0, s0, 0";
    EXPECT_EQ(occurrences(listingOf(reads, CompileMode::preferSOA), "call"), 3u);
}

// Turns motion on and loop rotation off, whatever the plain options say about either.
constexpr OptionFlags kWithMotion = (kPlainOptions | OPT_LOOP_INVARIANT_MOTION) & ~OPT_ROTATE_LOOPS;

/// A loop that runs v0.x times, and so not at all in the first pixel.
std::string loopAround(const std::string& body, const std::string& after = "") {
    // The test comes before the decrement, so pixel p runs the body p times. r1 collects the
    // result, and r2 starts as v2 so that a store moved out of the loop can be told from the old
    // value.
    return "mov r0, v0; mov r1, 1.0; mov r2, v2; loop; breakc_z r0.x; iadd r0.x, r0.x, -1;" + body +
           "; endloop; mov o0, r1;" + after;
}

std::string motionMessages(const std::string& text, OptionFlags flags = kWithMotion) {
    testing::internal::CaptureStdout();
    // Compiles once for each shape, so a message may appear several times; callers check that it
    // is there, not how often.
    expectRightInEveryShape(text, flags);
    return testing::internal::GetCapturedStdout();
}

TEST(LoopInvariantMotion, HoistsAProduct) {
    const std::string text = loopAround("mul r2, v1, v2; add r1, r1, r2");
    EXPECT_GT(occurrences(motionMessages(text), "LOOP INVARIANT OPTIMIZATION TOOK PLACE!!!\n"), 0u);

    // Captured only to keep the messages of these compiles out of the test's output; the text is
    // dropped at the end.
    testing::internal::CaptureStdout();
    for (const CompileMode mode : {CompileMode::scalar, CompileMode::packed}) {
        const std::string hoisted = listingOf(text, mode, kWithMotion);
        const std::string plain = listingOf(text, mode, kWithMotion & ~OPT_LOOP_INVARIANT_MOTION);
        // The last multiplication comes before the first jump, so none is left in the loop.
        // Without motion, below, even the first one comes after a jump.
        EXPECT_LT(hoisted.rfind("mul"), hoisted.find("j")) << hoisted;
        EXPECT_GT(plain.find("mul"), plain.find("j")) << plain;
    }
    testing::internal::GetCapturedStdout();
}

TEST(LoopInvariantMotion, LeavesAStoreWhoseMoveWouldShow) {
    // In the first program r2 is read after the loop, and pixel 0, which never enters it, must
    // still see v2. In the second the first iteration reads r2 before the store. In the third the
    // store is conditional, so pixels with v0.y = 0 must keep v2.
    for (const std::string& text :
         {loopAround("mul r2, v1, v2; add r1, r1, r2", "mov o1, r2"), loopAround("add r1, r1, r2; mul r2, v1, v2"),
          loopAround("if_nz v0.y; mul r2, v1, v2; emit; endif; add r1, r1, r2"),
          // The element that is read changes, though the buffer does not.
          "dcl_constantBuffer cb0[4];" + loopAround("mul r2, v1, cb0[r0.x]; add r1, r1, r2"),
}) {
        EXPECT_EQ(motionMessages(text), "") << text;
    }
    // A continue between the store and the end of the body makes the pass give up, which it
    // reports with a different message.
    EXPECT_GT(occurrences(motionMessages(loopAround("mul r2, v1, v2; continuec_z r0.x; add r1, r1, r2")),
                          "non-trivial case not handled"),
              0u);
}

/// Copying code into both branches of an if would make two stores of each value.
constexpr OptionFlags kUnflattened = kWithMotion & ~OPT_FLATTEN_IFS;

TEST(LoopInvariantMotion, HoistsAnArrayStoreThatEveryIterationMakesFirst) {
    // The store comes before the only exit, so it runs at least once and may be moved even though
    // x0[r4.x] is read after the loop. Masking with 3 keeps the indices inside x0[4].
    const std::string text =
        "dcl_indexable_temp x0[4]; and r4, v0.zyxw, 3; mov x0[0], v2; mov x0[1], v2; mov x0[2], v2; mov x0[3], v2; "
        "mov r0, v0; mov r1, 1.0; loop; mul x0[r4.x].x, v1.x, v2.y; add r1, r1, x0[r4.y].x; "
        "breakc_z r0.x; iadd r0.x, r0.x, -1; add r1, r1, x0[r4.x].x; endloop; mov o0, r1; mov o1, x0[r4.x]";
    EXPECT_GT(occurrences(motionMessages(text, kUnflattened), "TOOK PLACE"), 0u);

    testing::internal::CaptureStdout();
    const std::string hoisted = listingOf(text, CompileMode::scalar, kUnflattened);
    EXPECT_LT(hoisted.rfind("mul"), hoisted.find("j")) << hoisted;
    testing::internal::GetCapturedStdout();

    // Read before the store in the first iteration, the element would show the move.
    const std::string readFirst =
        "dcl_indexable_temp x0[4]; and r4, v0.zyxw, 3; mov x0[2], v2; mov r0, v0; mov r1, 1.0; loop; "
        "add r1, r1, x0[r4.x].x; mul x0[r4.x].x, v1.x, v2.y; breakc_z r0.x; iadd r0.x, r0.x, -1; "
        "endloop; mov o0, r1";
    EXPECT_EQ(motionMessages(readFirst, kUnflattened), "");
}

/// A register that the loop changes only on its way out is invariant inside it.
TEST(LoopInvariantMotion, SeesWhichDefinitionsReachTheBody) {
    // The second store to r5 is followed by a break, so it never reaches the multiplication in a
    // later iteration. It does reach the read after the loop, so o1 must show v1.
    const std::string text =
        "mov r0, v0; mov r1, 1.0; mov r5, v2; loop; mul r2, v1, r5; add r1, r1, r2; if_z r0.x; mov r5, v1; break; "
        "endif; iadd r0.x, r0.x, -1; endloop; mov o0, r1; mov o1, r5";
    EXPECT_GT(occurrences(motionMessages(text, kUnflattened), "TOOK PLACE"), 0u);
}

}  // namespace
}  // namespace sm4test
