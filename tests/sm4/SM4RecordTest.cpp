/*
 * Checks the in-memory form of SM4 instructions and the helper that edits the components of an
 * operand. The record tests compare an instruction word by word with a fixed layout and make sure
 * that copies share no custom data. The component list tests start from an operand, change the
 * list and read the operand back through GetOperand.
 */
#include <gmock/gmock.h>

#include "JexShaderCompiler/sm4/SM4ComponentList.h"
#include "JexShaderCompiler/sm4/SM4Instruction.h"

namespace D3D10ShaderInstruction {
namespace {

using enum SM4OperandType;
using testing::ElementsAre;

TEST(SM4Record, HasTheWireLayout) {
    SM4Instruction record = SM4Instruction::conditional(
        SM4Opcode::callc, true,
        {relativeOperand2D(indexableTemp, 7, temp, 9, 0, 2).masked(0b0101).modified(SM4Modifier::abs),
         immediateOperand(42)});
    record.texelOffsets = {1, 2, 3};
    record.saturate = 1;

    // The offsets below are in bytes, and a word that is not listed must be zero. The three texel
    // offsets, for example, share the word at 832, with the first in the lowest byte.
    std::array<uint32_t, 872 / 4> expected{};
    const std::pair<size_t, uint32_t> kWords[] = {
        {0, 5},    {4, 3},   {8, 7},   {40, 2},  {44, 1},  {48, 9},   {80, 2},  {88, 1},         {92, 2},  {96, 1},
        {100, 80}, {128, 3}, {136, 2}, {140, 4}, {216, 1}, {244, 42}, {820, 2}, {832, 0x030201}, {844, 1}, {848, 1}};
    for (const auto& [offset, word] : kWords) expected[offset / 4] = word;
    // The cast leaves out whatever SM4Instruction adds to the record. bit_cast compiles only if
    // the record has exactly 872 bytes and is trivially copyable.
    EXPECT_EQ(std::bit_cast<decltype(expected)>(static_cast<const SM4Record&>(record)), expected);
}

TEST(SM4Record, CopiesOwnTheirCustomData) {
    const uint32_t words[] = {1, 2, 3, 4};
    SM4Instruction original = SM4Instruction::immediateConstantBuffer(words);
    const SM4Instruction copy = original;
    // Starts with one word, so that the assignment has to replace existing data with a longer run.
    SM4Instruction assigned = SM4Instruction::immediateConstantBuffer(std::span(words).first(1));
    assigned = original;
    EXPECT_NE(copy.customData().data(), original.customData().data());
    EXPECT_NE(assigned.customData().data(), original.customData().data());

    // Replacing the original must drop its own words and leave those of both copies readable.
    original = SM4Instruction::declareResource(0);
    EXPECT_TRUE(original.customData().empty());
    EXPECT_THAT(copy.customData(), ElementsAre(1, 2, 3, 4));
    EXPECT_THAT(assigned.customData(), ElementsAre(1, 2, 3, 4));
}

TEST(SM4ComponentList, BecomesASourceOrADestination) {
    // A single component fills all four lanes, while in longer lists a lane without an entry keeps
    // its own number: {0, 3} becomes {0, 3, 2, 3}. A fifth component counts for neither swizzle
    // nor mask, so {3, 3, 1, 0, 2} sets bits 3, 1 and 0 only.
    const struct {
        std::initializer_list<uint32_t> components;
        Swizzle swizzle;
        ComponentMask mask;
        bool notIdentity, notPermutation;
    } kCases[] = {
        {{}, {0, 1, 2, 3}, 0b1111, false, false},       {{2}, {2, 2, 2, 2}, 0b0100, true, true},
        {{0, 1}, {0, 1, 2, 3}, 0b0011, false, false},   {{0, 3}, {0, 3, 2, 3}, 0b1001, true, true},
        {{2, 0, 1}, {2, 0, 1, 3}, 0b0111, true, false}, {{3, 3, 1, 0, 2}, {3, 3, 1, 0}, 0b1011, true, true},
    };
    for (const auto& [components, swizzle, mask, notIdentity, notPermutation] : kCases) {
        SM4ComponentList list(sourceOperand(temp, 1));
        list.setComponents(components);
        EXPECT_EQ(list.isNotIdentitySwizzle(), notIdentity);
        EXPECT_EQ(list.isNotPermutation(), notPermutation);
        list.applySwizzle();
        for (uint32_t lane = 0; lane < 4; ++lane) EXPECT_EQ(list.GetOperand().componentFor(lane), swizzle[lane]);
        list.applyMask();
        EXPECT_EQ(list.GetOperand().writeMask(), mask);
    }
}

// With two indices only the last one moves, so register 2 of buffer 1 becomes 5. An output moves
// too but reports -1 as its register index; an input stays where it is and also reports -1.
TEST(SM4ComponentList, MovesOnlyRegistersThatCanMove) {
    const auto moved = [](const SM4Operand& operand) {
        SM4ComponentList list(operand);
        list.addToRegisterIndex(3);
        return std::pair(list.GetOperand(), list.registerIndex());
    };
    EXPECT_EQ(moved(sourceOperand(temp, 1)), std::pair(sourceOperand(temp, 4), 4));
    EXPECT_EQ(moved(sourceOperand2D(constantBuffer, 1, 2)), std::pair(sourceOperand2D(constantBuffer, 1, 5), 5));
    EXPECT_EQ(moved(sourceOperand(output, 1)), std::pair(sourceOperand(output, 4), -1));
    EXPECT_EQ(moved(sourceOperand(input, 1)), std::pair(sourceOperand(input, 1), -1));
}

}  // namespace
}  // namespace D3D10ShaderInstruction
