/*
 * Pins down the text form of SM4 instructions, first one record at a time and then as a whole
 * program written to a file. The dump test works in its own temporary directory, which it creates
 * between two calls and removes at the end.
 */
#include "JexShaderCompiler/sm4/SM4Text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace D3D10ShaderInstruction {
namespace {

using enum SM4OperandType;
using Op = SM4Opcode;
using Record = SM4Instruction;

TEST(SM4Text, Instructions) {
    const SM4Operand r0 = destinationOperand(temp, 0), r1 = sourceOperand(temp, 1);
    SM4Operand before = relativeOperand2D(constantBuffer, 1, indexableTemp, 2, 3, 3);
    // A negative offset has to print as "-3" with its own sign, whereas an offset of 0 in the same
    // list of cases still prints as " + 0".
    before.indices[1].immediate = -3;
    Record sample(Op::sample_l, {r0, r1, sourceOperand(resource, 2), plainOperand(sampler, 0)});
    sample.saturate = 1;
    sample.texelOffsets = {-1, 0, 2};
    Record range(Op::dcl_indexRange, {destinationOperand(output, 2)});
    // Here the extra word is a count: three registers from o[2] on end at 2 + 3 - 1, hence o[4] in
    // the text.
    range.extra[0] = 3;

    // In the vec4 case, the bits of 5 would be a denormal float, and the expected text shows them
    // in hexadecimal; 0x3F800000 prints as 1.000.
    const std::pair<Record, const char*> kCases[] = {
        {Record(Op::add, {r0.masked(0b1010), r1.swizzled({3, 3, 0, 1}).modified(SM4Modifier::absNegate), r1}),
         "add r0.yw, -abs(r1.wwxy), r1"},
        {Record(Op::mov, {r0, immediateOperand4(0, 5, 0x3F800000, 0xC0200000)}),
         "mov r0, vec4(0, 0x00000005, 1.000, -2.500)"},
        {Record(Op::imul, {sm4NullOperand, r0, relativeOperand2D(indexableTemp, 0, temp, 4, 0, 1), before}),
         "imul NULL, r0, x0[r4.y + 0], c1[x2[3].w-3]"},
        {Record::conditional(Op::callc, false, {r1.selected(2), plainOperand(label, 7)}), "callc_z r1.z, l7"},
        {sample, "sample_l_sat_aoffimmi(-1, 0, 2) r0, r1, t2, s0"},
        {Record(Op::dcl_input, {destinationOperand(input, 1)}), "dcl_input v[1].xyzw"},
        {range, "dcl_indexRange o[2], o[4]"},
        {Record::declareIndexableTemp(1, 8), "dcl_indexable_temp x1[8]"},
        {Record::declareConstantBuffer(2, 5), "dcl_constantBuffer c2[5], immediateIndexed"},
        {Record::declareResource(0), "dcl_resource t0, Texture2D, float"},
        {Record(Op{118}), "Illegal Op Code: 118"},
    };
    for (const auto& [record, text] : kCases) EXPECT_EQ(formatSM4Instruction(record), text);
}

TEST(SM4Text, ADumpFileShowsTheNesting) {
    const SM4Program program{Record::conditional(Op::if_, true, {sourceOperand(temp, 0).selected(0)}), Record(Op::emit),
                             Record(Op::else_), Record(Op::endif), Record(Op::ret)};
    // The process id keeps test processes that run at the same time out of each other's directory.
    const std::filesystem::path directory = testing::TempDir() + "sm4-dump-" + std::to_string(getpid());
    const auto dump = [&] {
        dumpSM4Program(program, SM4ProgramType::geometry, WGFShaderCompiler::CodeKind::packed, 12, directory.c_str());
    };
    dump();  // Nowhere to write yet.
    std::filesystem::create_directory(directory);
    // Dumping twice shows that the file is replaced and not appended to, as the expected text
    // holds the program once.
    dump();
    dump();

    std::ostringstream text;
    text << std::ifstream(directory / "shader_00012.gsa").rdbuf();
    // The body of the if is one tab deeper, else and endif return to the level of the if, and ret
    // stands at the margin. A failure here does not stop the test, so the directory is still
    // removed.
    EXPECT_EQ(text.str(), "//Vector\ngs_4_0\n\tif_nz r0.x\n\t\temit\n\telse\n\tendif\nret\n");
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace D3D10ShaderInstruction
