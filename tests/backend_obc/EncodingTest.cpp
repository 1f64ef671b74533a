// The exact bytes and register numbers, on which players rely.

#include <gmock/gmock.h>

#include "ByteCode.h"
#include "backend_obc/OBCPrettyPrinter.h"
#include "backend_obc/ProgramWriter.h"
#include "data_flow/Parameter.h"
#include "support/Expect.h"

namespace Tarn::Test {
namespace {

TEST(ByteCodeEncoding, TheCopyKernel) {
    const OBCProgram program = byteCodeOf(compileKernel(kernelSource(
        "input image4 src; output float4 dst; void evaluatePixel() { dst = sampleNearest(src, outCoord()); }")));

    // Integers are stored low byte first: 0400 is the comment's length 4, and 0100 in the record
    // of dst is register 1. In the final copy, 1d 0100 f3 0200 1b 00, the f of f3 selects all four
    // components of f1 for writing, and 1b, read as the bit pairs 00 01 10 11, takes x, y, z and w
    // of f2 in that order.
    EXPECT_EQ(program, bytes("a5 01000000  a4 0400 'Test'"
                             "a0 0c 'namespace' 00 'tests' 00  a0 0c 'vendor' 00 'Vornik' 00  a0 08 'version' 00 0100"
                             "a1 01 02 0000 0c '_OutCoord' 00  a3 00 04 'src' 00  a1 02 04 0100 0f 'dst' 00"
                             "30 0200 f1 0000 10 00  1d 0100 f3 0200 1b 00"));
    // The printer is given the bytes alone, so the names in braces come from the records in the
    // program: f0 and f1 have one, the temporary f2 has none. Each row shows at most eight bytes,
    // and the text stands beside the first row of its item.
    EXPECT_EQ(printed(OBCPrettyPrinter(OBCPerPixelCompiledFunctions(program))),
              "a5010000 00        version 1\n"
              "a4040054 657374    Comment length = 4  Test\n"
              "a00c6e61 6d657370  string namespace : tests \n"
              "61636500 74657374  \n"
              "7300               \n"
              "a00c7665 6e646f72  string vendor : Vornik \n"
              "00566f72 6e696b00  \n"
              "a0087665 7273696f  int version : 1 \n"
              "6e000100           \n"
              "a1010200 000c5f4f  _OutCoord float2 in f0.xy\n"
              "7574436f 6f726400  \n"
              "a3000473 726300    src image4 0\n"
              "a1020401 000f6473  dst float4 out f1.xyzw\n"
              "7400               \n"
              "300200f1 00001000  f2.xyzw = sampleNearest( src, f0.xy{_OutCoord} )\n"
              "1d0100f3 02001b00  f1.xyzw{dst} = f2.xyzw\n");
}

TEST(ByteCodeEncoding, MetadataAndLongNames) {
    using DataFlow::Parameter;
    // The float array gets no record, so three records are expected for four entries. Floats are
    // stored high byte first (-0.5 is bf000000), whereas ints and bools take two bytes with the
    // low one first: 300 is 0x012c and becomes 2c01, and -1 becomes ffff.
    const Metadata entries{ParserMetadataEntry(Parameter<float2>::create({1, -0.5}, "f")),
                           ParserMetadataEntry(Parameter<TarnVector<float>>::create("array", "", 3)),
                           ParserMetadataEntry(Parameter<int2>::create({300, -1}, "i")),
                           ParserMetadataEntry(Parameter<bool2>::create({true, false}, "b"))};
    OBCProgram program;
    obc::writeMetadataRecords(program, entries, obc::Tag::parameterMetadata);
    EXPECT_EQ(program, bytes("a2 02 'f' 00 3f800000 bf000000  a2 09 'i' 00 2c01 ffff  a2 0e 'b' 00 0100 0000"));

    program.clear();
    // A record states its length in two bytes, so it holds at most 65535 characters after a header
    // of three. The name of 70000 is therefore split into 65535 and 4465.
    obc::writeNameRecords(program, std::string(70000, 'n'));
    const auto commands = OBCDisassembler(program).disassembledProgram();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].end, 3 + 65535);
    EXPECT_EQ(commands[1].end - commands[1].start, 3 + 4465);
}

/// What the statements compile to, joined by semicolons. Before them `dst` is in f0, `s` in f1.x, `v` in f1.yzw, `m` in
/// f2 to f4 and `i` in i1.x; names of parameters are left out.
std::string instructionsOf(const std::string& statements) {
    // Changing the order or the types here moves the register numbers in all the expected texts
    // below.
    constexpr std::string_view kPrologue = "dst; float s; s; float3 v; v; float3x3 m; m; int i; i;";
    // The prologue is compiled alone to learn its length. This works because it gives the same
    // bytes when statements follow it, so the tail starts exactly at their first instruction.
    const std::size_t start = byteCodeOf(kPrologue).size();
    const OBCProgram program = byteCodeOf(std::string(kPrologue) + statements);

    std::string text;
    for (const auto& command : OBCDisassembler({program.begin() + start, program.end()}).disassembledProgram())
        text.append(text.empty() ? "" : "; ").append(command.text);
    return text;
}

// Values that are still needed keep their registers, and temporaries are reused once their
// statement is done. The columns of m fill only x, y and z of f2 to f4, so scalar temporaries go
// into f2.w, f3.w and f4.w before f5 is touched. Comparisons put their result in i0, from where it
// is copied before it is used.
TEST(ByteCodeEncoding, RegistersFollowTheLifetimesOfValues) {
    // An int constant is loaded as sixteen bits, so a larger one is built from parts: for -40000,
    // 65533 stands for -3, and -3 * 16384 + 9152 = -40000. Negation subtracts from -0.0, because
    // 0.0 - 0.0 would lose the sign of a negated zero. Division multiplies by a reciprocal, and a
    // > b is written as b < a. In s + s++ the left operand is copied to f2.w first, since the
    // increment changes f1.x before the sum is taken.
    const std::pair<const char*, const char*> kCases[] = {
        {"s = s; v.zx = v.zx; m = m;", ""},
        {"s = s + s; s = 1.5;", "f2.w = f1.x; f2.w += f1.x; f1.x = f2.w; f1.x = 1.50000"},
        {"float4 w = -dst; w = -w;",
         "f5.xyzw = -0.0; f5.xyzw -= f0.xyzw; f6.xyzw = f5.xyzw; "
         "f5.xyzw = -0.0; f5.xyzw -= f6.xyzw; f6.xyzw = f5.xyzw"},
        {"s / v; v /= s;", "f5.xyz = 1.0 / f1.yzw; f5.xyz *= f1.xxx; f5.xyz = 1.0 / f1.xxx; f1.yzw *= f5.xyz"},
        {"m * s;",
         "f5[3x3] = f2[3x3]; f8.xyz = f1.xxx; f9.xyz = f1.xxx; f10.xyz = f1.xxx; f5[3x3] componentwise *= f8[3x3]"},
        {"m *= s; m * v;",
         "f2.xyz *= f1.xxx; f3.xyz *= f1.xxx; f4.xyz *= f1.xxx; f5.xyz = f1.yzw; f5.xyz = f2[3x3] * f5.xyz"},
        {"v = float3(0.0, -0.0, -1.0);", "f1.y = 0.0; f1.z = -0.0; f1.w = -1.00000"},
        {"-m;", "f5.xyz = -0.0; f6.xyz = -0.0; f7.xyz = -0.0; f5[3x3] -= f2[3x3]"},
        {"i--;", "i1.y = 65535; i1.z = i1.x; i1.x += i1.y"},
        {"i = -200 * 200;", "i1.x = 65533; i1.y = 16384; i1.x *= i1.y; i1.y = 9152; i1.x += i1.y"},
        {"s + s++;", "f2.w = f1.x; f3.w = 1.00000; f4.w = f1.x; f1.x += f3.w; f3.w = f2.w; f3.w += f4.w"},
        {"i > 0 || (i += 1) > 0;",
         "i1.y = 0; i0.x = ( i1.y < i1.x ) ? 1 : 0; i1.z = i0.x; if i1.z; i1.y = 1; else; i1.w = 1; i1.x += i1.w; "
         "i1.w = 0; i0.x = ( i1.w < i1.x ) ? 1 : 0; i2.x = i0.x; i1.y = i2.x; endif"},
        {"bool b = true; if (b) b = false;", "i1.y = 1; i1.z = i1.y; if i1.z; i1.y = 0; endif"},
        {"if (s > v.x) i = -i; else i /= i;",
         "i0.x = ( f1.y < f1.x ) ? 1 : 0; i1.y = i0.x; if i1.y; i1.z = 0; i1.z -= i1.x; i1.x = i1.z; else; "
         "i1.x /= i1.x; endif"},
        {"greaterThan(v.xy, v.xz);", "i0.xy = lessThan( f1.yw, f1.yz ); i1.yz = i0.xy"},
        {"bool(i) ? v : m[1];", "i1.y = bool( i1.x ); f5.xyz = i1.y ? f1.yzw : f3.xyz"},
        {"float2(s * s);", "f2.w = f1.x; f2.w *= f1.x; f5.xy = f2.ww"},
        {"float2x2(v.zyx, s);", "f5.xy = f1.wz; f5.z = f1.y; f5.w = f1.x"},
        {"float3x3(s);", "f5.xyz = 0.0; f6.xyz = 0.0; f7.xyz = 0.0; f5.x = f1.x; f6.y = f1.x; f7.z = f1.x"},
        {"dot(v, v) * v;", "f5.xyz = f1.yzw; f5.x = dot( f5.xyz, f1.yzw ); f5.yzw = f5.xxx; f5.yzw *= f1.yzw"},
        {"min(v.xy, s);",
         "f2.w = f1.y; f2.w = min( f2.w, f1.x ); f5.x = f2.w; f2.w = f1.z; f2.w = min( f2.w, f1.x ); f5.y = f2.w"},
        {"clamp(s, 0.0, 1.0);",
         "f2.w = f1.x; f3.w = 0.0; f4.w = 1.00000; f5.x = f2.w; f5.x = max( f5.x, f3.w ); f5.y = f5.x; "
         "f5.y = min( f5.y, f4.w )"},
        {"mix(v.xy, v.yz, 0.5);",
         "f2.w = 0.500000; f5.x = f2.w; f5.y = f2.w; f5.zw = 1.00000; f5.zw -= f5.xy; f6.xy = f1.yz; f6.xy *= f5.zw; "
         "f6.zw = f1.zw; f6.zw *= f5.xy; f6.xy += f6.zw"},
        {"smoothStep(v.x, v.y, s);",
         "f2.w = 0.0; f3.w = 1.00000; f4.w = f1.x; f4.w -= f1.y; f5.x = f1.z; f5.x -= f1.y; f5.y = 1.0 / f5.x; "
         "f4.w *= f5.y; f4.w = max( f4.w, f2.w ); f4.w = min( f4.w, f3.w ); f5.x = 2.00000; f5.x *= f4.w; "
         "f5.y = 3.00000; f5.y -= f5.x; f5.x = f4.w; f5.x *= f4.w; f5.x *= f5.y"},
    };
    for (const auto& [statements, expected] : kCases) EXPECT_EQ(instructionsOf(statements), expected) << statements;
}

TEST(ByteCodeEncoding, InstructionsWithALayoutOfTheirOwn) {
    const OBCProgram program = byteCodeOf(
        "if (bool(dst.y)) dst = b ? dst : dst; else { radians(dst.x); degrees(dst.x); }", "parameter bool b;");
    // A register number with its top bit set means an integer register: 0180 is 0x8001, or i1. The
    // select names three sources and takes sixteen bytes, while if, else and endif take eight
    // each. For radians and degrees the factor is loaded into f1.x, about 0.0174533 and 57.2958,
    // and then multiplied by dst.x.
    const OBCProgram expected = bytes(
        "37 0180 40 0000 40 00  34 0000 00 0180 40 00  33 0100 f0 0180 00 00 0000 1b c0 0000 1b c0"
        "1d 0000 f3 0100 1b 00  35 00000000000000  32 0100 80 3c8efa35  03 0100 80 0000 00 00"
        "32 0100 80 42652ee1  03 0100 80 0000 00 00  36 00000000000000");
    // Compares the end of the program only, so the version and the records before the first
    // instruction do not matter here.
    EXPECT_EQ(OBCProgram(program.end() - expected.size(), program.end()), expected);
}

}  // namespace
}  // namespace Tarn::Test
