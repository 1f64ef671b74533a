/*
 * Compiles short shader texts whose values come from memory and checks what they compute:
 * temporaries and arrays after a block has ended, constants, sample results and resource sizes.
 * Texts go with four pixels from pixelsIndexing to expectMatch, where the interpreter gives the
 * reference. The loop test also searches the machine code listing, because where an address is
 * kept does not show in the results. The last two tests drive the compiler or a runtime context
 * directly, and that context must have the layout of the shape that was really compiled.
 */
#include <gmock/gmock.h>

#include <cstring>

#include "JexShaderCompiler/runtime/RuntimeContext.h"
#include "codegen/Shapes.h"

namespace sm4test {
namespace {

void expectMatch(const std::string& text, const FourPixels& pixels) {
    // The second round withholds memory source operands and constant folding, so the same text
    // also runs without those two.
    for (const OptionFlags options :
         {kPlainOptions, kPlainOptions & ~(OPT_MEMORY_SOURCE_OPERANDS | OPT_CONSTANT_FOLDING)}) {
        inEveryShape([&](CompileMode mode,
                         OptionFlags flags) { EXPECT_TRUE(matchesInterpreter(assemble(text), pixels, mode, flags)); },
                     options);
    }
}

/// v0 holds four indices, and cb0 eight elements.
FourPixels pixelsIndexing(const Register& indices, const Register& uniformIndices = {}) {
    // The indices rotate by one between x and y: with {3, 3, 7, 1}, pixel 2 gets v0 = {7, 1, 2,
    // 102}. One instruction can thus index a different place in each pixel.
    FourPixels pixels = pixelsWith(6, [&](uint32_t p) {
        return Inputs{{indices[p], indices[(p + 1) % 4], p, 100 + p}};
    });
    // Element 7 is {71, 72, 73, 74}. No component is zero, so the zero of a read past the end
    // cannot be confused with an element.
    std::vector<Register> elements;
    for (uint32_t i = 0; i < 8; ++i) elements.push_back({10 * i + 1, 10 * i + 2, 10 * i + 3, 10 * i + 4});
    for (PixelState& pixel : pixels) pixel.constantBuffers = {elements, {uniformIndices}};
    return pixels;
}

// Besides indices in range there are some whose byte offset wraps in 32 bits: 0x10000001 * 16
// leaves 16, which is element 1 at 16 bytes each, and 0x04000002 * 64 leaves 128, which is element
// 2 at 64 bytes each. A bounds check must therefore test the index, not the scaled offset.
const Register kIndexSets[] = {
    {0, 1, 2, 3}, {3, 3, 7, 1}, {8, ~0u, 2, 0x80000000}, {4096, 0x10000001, 0x04000002, 0x7fffffff}};

/// "emit" ends a block, so what follows it finds its values in memory.
TEST(Memory, ALoadIsNotPutOffPastAStoreToItsPlace) {
    // In pixel p, x0[0] is 101 + p, x0[1] is 102 + p and r3 is p & 1. A store through r3 hits
    // x0[0] in pixels 0 and 2, but x0[1] in pixels 1 and 3.
    const std::string start =
        "dcl_indexable_temp x0[2]; iadd r1, v0.w, 1; iadd r2, v0.w, 2; and r3, v0.z, 1; mov x0[0], r1; mov x0[1], r2; "
        "emit;";
    // The second block swaps r1 and r2: pixel 0 must end with 102 and 101, and a load of r1
    // delayed until r4 is used would give 102 twice. In the third, pixel 0 gets 101 + 7 = 108,
    // while pixel 1 stores to the other element and gets 102 + 102 = 204.
    for (const char* block : {"iadd r4, v0, r1; mov r1, v0.z; iadd r2, r4, r2", "mov r4, r1; mov r1, r2; mov r2, r4",
                              "mov r4, x0[0]; mov x0[r3.x], 7; iadd r1, r4, x0[0]",
                              "mov r4, x0[r3.x]; mov x0[1], 7; mov x0[r3.y], r4; mov r1, x0[1]; mov r2, x0[0]"}) {
        expectMatch(start + block + "; emit; mov o0, r1; mov o1, r2", pixelsIndexing({}));
    }
}

TEST(Memory, ASampleResultSurvivesTheNextSample) {
    FourPixels pixels = pixelsIndexing({5, 6, 7, 8});
    for (PixelState& pixel : pixels)
        pixel.sample = [](uint32_t slot, const Register& at) { return Register{at[0] + slot, at[1], slot, 9}; };
    // In pixel 0 the first sample gives r0 = {6, 6, 1, 9}, which is still read after two more
    // samples.
    expectMatch(
        "sample_l r0, v0, t1, s0, 0; sample_l r1, v0.yx, t2, s0, 0; sample_d r2, r0.yx, t3.wzyx, s0, v0, v0;"
        "iadd o0, r2, r0; mov o1, r0.wzyx",
        pixels);
}

// sample_c_lz takes the result's components in their own order, whatever the resource's selection. resinfo reads the
// levels that exist, and the second and third pixels ask for levels that do not.
TEST(Memory, ResourcesAreReadAsTheInterpreterReadsThem) {
    FourPixels pixels = pixelsIndexing({1, 0, 2, 3});
    for (PixelState& pixel : pixels) {
        pixel.sample = [](uint32_t slot, const Register& at) { return Register{at[0] + slot, at[1], 7, slot}; };
        // t3 has no entry here, though the second text asks for its size.
        pixel.resources = {{0, {{{256, 64}, {128, 32}}, 6}}, {1, {{{16, 8}}, 3}}, {2, {{{5, 3}}, 4}}};
    }
    for (const char* text : {
             "sample_c_lz r1, v0, t1.wzyx, s0, l(0.0); mov o0, r1; sample_c_lz o1, v0, t2.x, s0, l(0.0)",
             "dcl_resource t0, 8; dcl_resource t1, 3; dcl_resource t2, 7; resinfo_uint o0, v0.x, t0;"
             "resinfo_rcpFloat o1, v0.x, t0.ywxz; resinfo o2, v0.y, t1.wzyx; resinfo_rcpFloat o3.xz, v0.z, t2.xyyx;"
             "resinfo_uint o4, v0.w, t3; resinfo_rcpFloat o5, 0, t1.y",
         }) {
        expectMatch(text, pixels);
    }
}

TEST(Memory, WildArrayIndicesReadZeroAndChangeNothing) {
    for (const Register& indices : kIndexSets) {
        // v0 gives the pixels different indices, cb1[0] gives them one in common.
        for (const std::string source : {"v0", "cb1[0]"}) {
            // With v0 from {3, 3, 7, 1}, pixel 3 has r0.x = 1 and r0.y = 3. It writes 103 to
            // x1[1].xz, while the store to x1[4] must vanish. The arrays x0 and x2 are read back
            // to reveal a store that strayed out of x1.
            expectMatch(
                "dcl_indexable_temp x0[1]; dcl_indexable_temp x1[3]; dcl_indexable_temp x2[1]; dcl_constantBuffer "
                "cb1[1];"
                "mov x0[0], 1; mov x1[0], 2; mov x1[1], 3; mov x1[2], 4; mov x2[0], 5; mov r0, " +
                    source +
                    "; emit;"
                    "mov x1[r0.x].xz, v0.w; mov x1[r0.y + 1], v0.z; mov o5, x1[r0.x]; emit;"
                    "mov o0, x0[0]; mov o1, x1[0]; mov o2, x1[1]; mov o3, x1[2]; iadd o4, x2[0], r0",
                pixelsIndexing(indices, indices));
        }
    }
}

TEST(Memory, EachPixelReadsItsOwnConstantOrZero) {
    for (const Register& indices : kIndexSets) {
        // With {0, 1, 2, 3}, pixel 2 reads cb0[2] for o0 and o1, but zero for o3, as icb has three
        // elements and r0.y is 3. The index of o5 is a constant just past the end.
        expectMatch(
            "dcl_constantBuffer cb0[8]; dcl_constantBuffer cb1[1]; icb 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12;"
            "mov r0, v0; mov r1, cb1[0]; mov r2.x, 3; mov o0, cb0[r0.x].wzyx; mov o1, cb0[r1.y + 1]; mov o2, cb0[r2.x];"
            "mov o3, icb[r0.y]; mov o4, icb[r1.z]; mov o5, cb0[8]",
            pixelsIndexing(indices, indices));
    }
}

/// A loop may keep the constant buffers' addresses in registers, which a break from a divergent branch, an indexed
/// read and the code after the loop must not miss. A maths call may destroy every general-purpose register.
TEST(Memory, ALoopReadsEveryConstantBufferRightInEachRound) {
    FourPixels pixels = pixelsIndexing({2, 9, 0, 5}, {7, 1, 3, 0x40000000});
    for (PixelState& pixel : pixels) pixel.constantBuffers.push_back({{5, 6, 7, 8}});
    const std::string start =
        "dcl_constantBuffer cb0[8]; dcl_constantBuffer cb1[1]; dcl_constantBuffer cb2[1]; mov r0, 0; mov r1, cb1[0];"
        "loop; ige r2.x, r0.x, cb0[1].x; breakc_nz r2.x; iadd r1, r1, cb0[2];";
    // cb0[1].x is 11, so a loop without another break runs 11 rounds and cb0[r0.x] passes the end
    // from round 8 on. In the second body, pixel p breaks when r0.x reaches p + 1, so the pixels
    // leave in different rounds.
    const struct {
        const char* middle;
        bool bWithoutCalls;
    } kLoops[] = {
        {"", true},
        {"ilt r3.x, v0.z, r0.x; if_nz r3.x; iadd r1, r1, cb0[3]; break; endif; iadd r1, r1, cb2[0]", true},
        {"mov r4, cb0[r0.x]; iadd r1, r1, r4; mov r5, v0; iadd r1, r1, cb0[r5.x]", true},
        {"sincos r3, null, r1; iadd r1, r1, cb0[3]; xor r1, r1, r3", false},
        {"iadd r1, r1, cb2[0]; iadd r1, r1, cb1[0].wzyx; exp r3, r1; and r1, r1, r3", false},
    };
    for (const auto& [middle, bWithoutCalls] : kLoops) {
        const std::string text =
            start + middle + "; iadd r0.x, r0.x, 1; endloop; mov o0, r1; mov o1, r0; iadd o2, r1, cb0[5]";
        expectMatch(text, pixels);
        const std::string listing = CompiledProgram(assemble(text), CompileMode::preferSOA, kPlainOptions).listing();
        if (bWithoutCalls) {
            // An address based on r15 is demanded just of the bodies without a maths call.
            EXPECT_NE(listing.find("[r15"), std::string::npos) << middle << "\n" << listing;
        }
    }
}

TEST(Memory, TheContainerLearnsHowMuchOfEachBufferIsRead) {
    for (const CompileMode mode : kEveryShape) {
        CCodeContainer code;
        ShaderCompiler(mode, nullptr, nullptr)
            .compile(code, assemble("dcl_constantBuffer cb2[8]; add o0, cb2[5], cb2[1]"));
        // The extent is the highest element read, 5, not the declared size of 8, and -1 stands for
        // a buffer that is not read.
        EXPECT_EQ(code.getConstantBufferExtent(2), 5);
        EXPECT_EQ(code.getConstantBufferExtent(0), -1);
    }
}

TEST(ResourceInfo, ReportsSizesOfTheLevelsThatExist) {
    const JEXResourceLevel levels[] = {{256, 64}, {128, 32}};
    const JEXResourceDesc arrayOfSix{.m_bitsPerPixel = 6, .m_nLevels = 2};
    const SM4Program program = assemble(
        "dcl_resource t0, 8; dcl_resource t1, 3; resinfo_uint o0, v0.x, t0;"
        "resinfo_rcpFloat o1, v0.x, t0.ywxz; resinfo_rcpFloat o2, 0, t1");
    const std::pair<uint32_t, Register> kSizes[] = {
        {1, {128, 32, 6, 2}}, {0, {256, 64, 6, 2}}, {2, {0, 0, 6, 2}}, {~0u >> 2, {0, 0, 6, 2}}};
    // A missing level has size zero, whose reciprocal is reported as 0 rather than infinity.
    const auto reciprocal = [](uint32_t size) { return size ? bitsOf(1.0f / size) : 0; };

    inEveryShape([&](CompileMode mode, OptionFlags flags) {
        const CompiledProgram compiled(program, mode, flags);
        // The context's layout follows the shape that came out, not the mode that was asked for.
        const bool bSOA = compiled.shape() == CodeKind::soa;
        JEXRuntimeContext context(bSOA, {1, 3, 0, 0});
        context.setResourceDesc(&arrayOfSix, 0);
        (bSOA ? context.SOAData().m_pResourceBuffers : context.scalarData().m_pResourceBuffers)[0] = levels;

        for (size_t p = 0; p < 4; ++p) {
            // This is a copy, so clearing sizes[2] below does not alter the table for later
            // shapes.
            auto [level, sizes] = kSizes[p];
            // Packed code hides the array size along with the sizes of a missing level.
            if (compiled.shape() == CodeKind::packed && sizes[0] == 0) sizes[2] = 0;
            (bSOA ? context.SOAInputRegister(0)->components[0].lanes[p] : context.scalarInputRegister(0)->lanes[0]) =
                level;
            compiled.container().getEntryPoint()(context.dataBlock());
            const auto output = [&](int index) {
                Register words;
                for (size_t c = 0; c < 4; ++c) {
                    words[c] = bSOA ? context.SOAOutputRegister(index)->components[c].lanes[p]
                                    : context.scalarOutputRegister(index)->lanes[c];
                }
                return words;
            };
            EXPECT_EQ(output(0), sizes) << level;
            // The selection ywxz applies after the reciprocals, which leave array size and level
            // count alone: level 1 gives {1/32, 2.0, 1/128, 6.0}.
            EXPECT_EQ(output(1), (Register{reciprocal(sizes[1]), bitsOf(2), reciprocal(sizes[0]), bitsOf(sizes[2])}))
                << level;
            // No description is set for t1, so its query yields zeros.
            EXPECT_EQ(output(2), Register{});
        }
    });
}

}  // namespace
}  // namespace sm4test
