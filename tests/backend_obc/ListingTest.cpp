/*
 * Checks the text that byte code is turned into, mostly from programs written by hand as
 * hexadecimal digits. Single items go through the disassembler, whole programs through the pretty
 * printer, which adds the hexadecimal columns, the indentation and the line breaks. The last test
 * cuts and damages a compiled program and accepts two outcomes, a listing or an InternalException.
 */
#include <gmock/gmock.h>

#include <random>

#include "ByteCode.h"
#include "backend_obc/OBCPrettyPrinter.h"
#include "platform/core/Exceptions.h"
#include "support/Expect.h"

namespace Tarn::Test {
namespace {

using testing::ElementsAre;

std::string listingOf(const OBCProgram& program) {
    return printed(OBCPrettyPrinter(OBCPerPixelCompiledFunctions(program)));
}

TEST(ByteCodeListing, TheTextOfTheLastItem) {
    // Records in front of an instruction are there to supply the names in braces. The version is
    // read as signed, so ffffffff is -1, and zeros keep their sign. The sampling case refers to
    // image 7, which no record declares, so its name is left empty.
    const std::pair<const char*, const char*> kCases[] = {
        {"a4 0200 09 'a'", "Comment length = 2  09a"},
        {"a5 ffffffff", "version -1"},
        {"a0 03 'k' 00 80000000 00000000 42c80000", "float3 k : -0.0 0.0 100.000 "},
        {"32 0100 40 80000000", "f1.y = -0.0"},
        {"a1 01 02 0100 0c 'p' 00  07 0100 c1 0100 40 00", "f1.xy{p} = pow( f1.xy{p}, f1.yx{p} )"},
        {"a1 01 02 0100 0c 'p' 00  17 0100 80 0100 40 00", "f1.x = 1.0 / sqrt( f1.y )"},
        {"a1 01 05 0200 02 'm' 00  21 0100 34 0200 00 00", "f1.zw *= f2[2x2]{m}"},
        {"28 0100 e2 0200 18 00", "i0.x = ( f1.xyz == f2.xyz ) ? 1 : 0"},
        {"3c 0100 31 0200 10 00", "i0.xy = notEqual( f1.zw, f2.xy )"},
        {"29 0100 08 0400 00 00", "neq f1[3x3] f4[3x3]"},
        {"2f 0180 80 0280 c0 00", "i1.x ^^= i2.w"},
        {"33 0100 04 0180 00 00 0200 0000 0300 0000", "f1[2x2] = i1.x ? f2[2x2] : f3[2x2]"},
        {"31 0100 81 0000 10 07", "f1.x = sampleLinear( , f0.xy )"},
    };
    for (const auto& [code, text] : kCases)
        EXPECT_EQ(OBCDisassembler(bytes(code)).disassembledProgram().back().text, text);
}

TEST(ByteCodeListing, BlocksAreIndentedAndAStrayEndIsHarmless) {
    // The first endif closes nothing. It must leave the indentation at zero, so that the if after
    // it still starts at the margin.
    EXPECT_EQ(listingOf(bytes("3600000000000000 3400000001800000 3201008000000000 3500000000000000 320100803f000000"
                              "3600000000000000")),
              "36000000 00000000  endif\n"
              "34000000 01800000  if i1.x\n"
              "32010080 00000000    f1.x = 0.0\n"
              "35000000 00000000  else\n"
              "32010080 3f000000    f1.x = 0.500000\n"
              "36000000 00000000  endif\n");
}

// The margin is at 60 characters, indentation included, and the blank at a break moves to the
// start of the next line. A text of exactly 60 stays whole only if it has no blank. Level 2
// indents by 4 and leaves room for 56 characters; level 1000 is held at 59 blanks, so each line
// still takes one character and the wrapping comes to an end.
TEST(ByteCodeListing, LongLinesBreakBeforeABlankOrElseAtTheMargin) {
    const auto wrapped = [](const TarnString& text, int level) {
        TarnVector<TarnString> lines;
        wrapDisassemblyLine(text, level, lines);
        return lines;
    };
    const auto word = [](int length) { return TarnString(length, 'w'); };
    const TarnString deepest(59, ' ');
    EXPECT_THAT(wrapped(word(60), 0), ElementsAre(word(60)));
    EXPECT_THAT(wrapped(word(50) + ' ' + word(9), 0), ElementsAre(word(50), ' ' + word(9)));
    EXPECT_THAT(wrapped("a " + word(70), 0), ElementsAre("a", ' ' + word(59), word(11)));
    EXPECT_THAT(wrapped(word(57), 2), ElementsAre("    " + word(56), "    w"));
    EXPECT_THAT(wrapped("a b", 1000), ElementsAre(deepest + 'a', deepest + ' ', deepest + 'b'));
}

TEST(ByteCodeListing, DamagedProgramsArePrintedOrRefused) {
    const OBCProgram whole = byteCodeOf(
        "dst = sample(src, outCoord() * m); if (n < 2) dst.x = dot(dst, dst); else dst.y = n == 3 ? 1.0 : dst[2];",
        "input image4 src; parameter float2x2 m <defaultValue: float2x2(1.0);>; parameter int n <description: "
        "\"n\";>;");
    // Catches InternalException alone, so an exception of another type escapes and fails the test.
    const auto prints = [](const OBCProgram& program) {
        try {
            listingOf(program);
            return true;
        } catch (const InternalException&) {
            return false;
        }
    };

    std::set<int> boundaries{0};
    for (const auto& command : OBCDisassembler(whole).disassembledProgram()) boundaries.insert(command.end);
    // A beginning of the program can be printed exactly when it stops between two commands, even
    // inside an open if block. The empty program counts too, hence the 0 in the set.
    for (int size = 0; size <= std::ssize(whole); ++size)
        EXPECT_EQ(prints({whole.begin(), whole.begin() + size}), boundaries.contains(size)) << size;

    constexpr int kRounds = 3000;
    // The fixed seed gives the same sequence on every standard library, so a failing round can be
    // repeated.
    std::mt19937 random(1);
    int nPrinted = 0;
    for (int round = 0; round < kRounds; ++round) {
        OBCProgram damaged = whole;
        // Overwrites one to eight bytes, depending on the round; the same place may be hit twice
        // or receive the value it had.
        for (int n = round % 8; n >= 0; --n) damaged[random() % damaged.size()] = random();
        nPrinted += prints(damaged);
    }
    // Both outcomes must occur, or the rounds would have exercised only one of the two paths.
    EXPECT_GT(nPrinted, 0);
    EXPECT_LT(nPrinted, kRounds);
}

}  // namespace
}  // namespace Tarn::Test
