/*
 * Assembles instructions and has an independent decoder, Zydis, read them back. For each row of
 * the form table, operandsFor() supplies the operands, the instructions are encoded in one run,
 * and expectDecodesAs() walks the bytes in the same order and compares names and operands. Further
 * tests pin the exact bytes of chosen forms, the text of the disassembler and the names made for a
 * profiler.
 */
#include <Zydis/Zydis.h>
#include <gmock/gmock.h>

#include <cstring>
#include <map>

#include "JexShaderCompiler/support/Errors.h"
#include "JexShaderCompiler/x86/Disassembly.h"
#include "x86/Assembler.h"

namespace WGFShaderCompilerEncoder {
namespace {

using namespace WGFShaderCompiler;
using testing::ElementsAre;

std::vector<Operand> memoryOperands() {
    std::vector<Operand> operands{Constant{{1, 2, 3, 4}}, Address{.displacement = 64}};
    for (uint8_t number = 0; number < 16; ++number) {
        const Gpr reg{number, true};
        // 127 and -128 are the last displacements that fit one byte; 128 and -129 need four. Zero
        // matters for rbp and r13, which cannot be encoded as a base without a displacement.
        for (int32_t displacement : {0, 127, -128, 128, -129}) operands.push_back(ptr(reg, displacement));
        operands.insert(operands.end(), {ptr(reg, r12, 2), ptr(reg, rbp, 8, 300)});
        // rsp cannot be an index register in x86 addressing.
        if (reg != rsp) operands.insert(operands.end(), {ptr(r13, reg, 4), scaled(reg, 1), scaled(reg, 8, -4)});
    }
    return operands;
}

/// Every register and a range of addresses and immediates that fit a slot of a form.
std::vector<Operand> operandsFor(OperandClasses slot, bool wide) {
    // An unused slot yields one empty operand, not an empty list, so that the nested loops over
    // the slots still run once.
    if (slot == OperandClass::none) return {Operand()};
    if (slot == OperandClass::shiftCount) return {ecx, rcx};
    if (slot == OperandClass::signedImm8) return {-128, 127};
    // 200 does not fit a signed byte, so it shows that this slot takes unsigned values.
    if (slot == OperandClass::imm8) return {200};
    if (slot == OperandClass::imm16) return {300};
    // These are the nearest values to zero that do not fit a signed byte.
    if (slot == OperandClass::imm32) return {-129, 128};

    // A slot may accept several classes, so the lists add up. A slot that takes only a label
    // matches none of them and ends up empty.
    std::vector<Operand> operands;
    if (slot & OperandClass::memory) operands = memoryOperands();
    for (uint8_t number = 0; number < 16; ++number) {
        // The register is wide only if the slot allows 64 bits as well.
        if (slot & OperandClass::gpr32) operands.push_back(Gpr{number, wide && slot & OperandClass::gpr64});
        if (slot & OperandClass::xmm) operands.push_back(Xmm{number});
        if (slot & OperandClass::mmx && number < 8) operands.push_back(Mmx{number});
    }
    return operands;
}

ZydisRegister addressRegister(uint8_t number) {
    return number == Address::kNoRegister ? ZYDIS_REGISTER_NONE : ZydisRegisterEncode(ZYDIS_REGCLASS_GPR64, number);
}

// `instructionEnd` is needed because a displacement from RIP counts from the end of the
// instruction. The 16 bytes of a constant are read through it, so the code has to be checked where
// it was assembled, not in a copy.
bool matches(const Operand& meant, const ZydisDecodedOperand& decoded, const uint8_t* instructionEnd) {
    const auto isRegister = [&](ZydisRegisterClass registerClass) {
        return decoded.type == ZYDIS_OPERAND_TYPE_REGISTER &&
               decoded.reg.value == ZydisRegisterEncode(registerClass, meant.registerNumber());
    };
    const auto& memory = decoded.mem;
    switch (meant.kind()) {
        case Operand::Kind::gpr: return isRegister(meant.gpr().wide ? ZYDIS_REGCLASS_GPR64 : ZYDIS_REGCLASS_GPR32);
        case Operand::Kind::xmm: return isRegister(ZYDIS_REGCLASS_XMM);
        case Operand::Kind::mmx: return isRegister(ZYDIS_REGCLASS_MMX);
        case Operand::Kind::immediate:
            return decoded.type == ZYDIS_OPERAND_TYPE_IMMEDIATE &&
                   static_cast<int32_t>(decoded.imm.value.s) == meant.immediate();
        case Operand::Kind::constant:
            return decoded.type == ZYDIS_OPERAND_TYPE_MEMORY && memory.base == ZYDIS_REGISTER_RIP &&
                   std::memcmp(instructionEnd + memory.disp.value, &meant.constant(), 16) == 0;
        default:
            return decoded.type == ZYDIS_OPERAND_TYPE_MEMORY && memory.base == addressRegister(meant.address().base) &&
                   memory.index == addressRegister(meant.address().index) &&
                   (!memory.index || memory.scale == meant.address().scale) &&
                   memory.disp.value == meant.address().displacement;
    }
}

/// The decoder's name for an instruction, in our spelling.
std::string nameOf(const ZydisDecodedInstruction& decoded) {
    static const std::map<std::string, std::string> kSynonyms{{"cmovz", "cmove"}, {"cmovnz", "cmovne"}, {"jnb", "jae"},
                                                              {"jnbe", "ja"},     {"jnl", "jge"},       {"jnle", "jg"}};
    constexpr const char* kPredicates[] = {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"};

    std::string name = ZydisMnemonicGetString(decoded.mnemonic);
    // The decoder keeps the predicate in the immediate: `cmpps` with 1 becomes `cmpltps`.
    if (name == "cmpps" || name == "cmpss") return name.insert(3, kPredicates[decoded.raw.imm[0].value.u]);
    return kSynonyms.contains(name) ? kSynonyms.at(name) : name;
}

void expectDecodesAs(std::span<const uint8_t> code, const std::vector<Instruction>& instructions) {
    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    for (const Instruction& meant : instructions) {
        // `je` and `jz` are one opcode, as are `jne` and `jnz`, and the decoder knows only the
        // second name of each pair.
        const Mnemonic mnemonic = meant.form->mnemonic == je    ? jz
                                  : meant.form->mnemonic == jne ? jnz
                                                                : meant.form->mnemonic;
        ZydisDecodedInstruction decoded;
        ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
        ASSERT_TRUE(ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, code.data(), code.size(), &decoded, operands)));
        ASSERT_EQ(nameOf(decoded), mnemonicName(mnemonic));

        // The decoder may list implicit operands as well, so only those that were meant are
        // compared.
        for (size_t i = 0; i < 3 && !meant.operands[i].isNone(); ++i) {
            // A shift count is decoded as `cl`, not as the `ecx` or `rcx` given here, and a jump
            // target is no fixed value to compare with.
            if (meant.form->operands[i] & (OperandClass::shiftCount | OperandClass::label)) continue;
            ASSERT_TRUE(matches(meant.operands[i], operands[i], code.data() + decoded.length))
                << "operand " << i << " of " << disassembleToString(code.data(), decoded.length);
        }
        code = code.subspan(decoded.length);
    }
    // Leftover bytes would mean that the encoder emitted more than was asked for.
    EXPECT_TRUE(code.empty());
}

TEST(Encoding, EveryFormDecodesToItsOperands) {
    for (const InstructionForm& form : InstructionFormTable()) {
        SCOPED_TRACE(mnemonicName(form.mnemonic));
        Assembler assembler;
        std::vector<Instruction> instructions;

        if (form.operands[0] & OperandClass::label) {
            const Label start = assembler.newLabel();
            assembler.defineLabel(start);
            // The jumps all go back to the start. With two bytes each, the 64th needs a
            // displacement of -128, the last that fits one byte, and the 65th has to use the long
            // form.
            instructions.assign(70, Instruction(form.mnemonic, start));  // Short at first, then long.
        }

        // These exist at one width only, or go by another name at the other.
        const auto isOneOf = [&](auto... mnemonics) { return ((form.mnemonic == mnemonics) || ...); };
        for (const bool wide : {false, true}) {
            // Skipping avoids encodings that do not exist, or that the decoder would report under
            // another name.
            if (wide ? isOneOf(movd, pextrd, pinsrd, extractps, movmskps, pmovmskb) : isOneOf(call, push, pop, movsxd))
                continue;
            for (const Operand& first : operandsFor(form.operands[0], wide)) {
                // The source of `movsxd` stays 32 bits wide while its destination is 64.
                for (const Operand& second : operandsFor(form.operands[1], wide && form.mnemonic != movsxd)) {
                    // `movsx` reads only the low part of a source register, which the decoder
                    // reports as a smaller register than the one given.
                    if (form.mnemonic == movsx && second.isGpr()) continue;
                    // Setting `form` overrides the one the constructor picked from the operands;
                    // otherwise rows that lose to another form would never be encoded.
                    for (const Operand& third : operandsFor(form.operands[2], wide))
                        instructions.emplace_back(form.mnemonic, first, second, third).form = &form;
                }
            }
        }

        for (const Instruction& instruction : instructions) assembler.appendInstruction(instruction);
        expectDecodesAs(assembler.assemble(), instructions);
    }
}

std::vector<uint8_t> bytesOf(const Instruction& instruction) {
    Assembler assembler;
    assembler.appendInstruction(instruction);
    const auto code = assembler.assemble();
    // The bytes are copied out because the span ends with the local assembler.
    return {code.begin(), code.end()};
}

TEST(Encoding, OperandsChooseTheShortestForm) {
    // 127 fits a signed byte and takes three bytes in all; 128 does not and takes six.
    EXPECT_THAT(bytesOf(Instruction(add, eax, 127)), ElementsAre(0x83, 0xC0, 0x7F));
    EXPECT_THAT(bytesOf(Instruction(add, eax, 128)), ElementsAre(0x81, 0xC0, 0x80, 0, 0, 0));
    EXPECT_THAT(bytesOf(Instruction(mov, rsi, rcx)), ElementsAre(0x48, 0x8B, 0xF1));
    // A base of rsp needs the extra byte 0x24, and 0xF8 is the displacement -8.
    EXPECT_THAT(bytesOf(Instruction(mov, ptr(rsp, -8), rsi)), ElementsAre(0x48, 0x89, 0x74, 0x24, 0xF8));
    // Neither the address nor the number tells the width, so qword() does; it shows up as the
    // prefix 0x48.
    EXPECT_THAT(bytesOf(Instruction(add, qword(ptr(rsi)), 64)), ElementsAre(0x48, 0x83, 0x06, 0x40));
    EXPECT_THROW(Instruction(addps, xmm0, eax), CAssertException);
    // A count in a register has to be in ecx.
    EXPECT_THROW(Instruction(shl, eax, edx), CAssertException);
}

TEST(Disassembly, StopsAtTheFirstReturnOrUndecodableBytes) {
    const uint8_t code[] = {0x0F, 0x58, 0xCA, 0xC3, 0x90, 0x60};
    // The return at offset 3 ends the listing although two bytes follow.
    EXPECT_THAT(disassembleToString(code, sizeof code),
                testing::StrEq("x86 decode starting at 0x0000000000000000 (offsets from the code's start):\n"
                               "0x0000000000000000:\taddps xmm1, xmm2\n0x0000000000000003:\tret\n"
                               "XED2: 2 instructions decoded\n"));
    // 0x60 is no instruction in 64-bit mode, so decoding stops after the nop.
    EXPECT_THAT(disassembleToString(code + 4, 2), testing::EndsWith("nop\nXED2: 1 instructions decoded\n"));
    EXPECT_THAT(disassembleToString(code, 0), testing::EndsWith(":\nXED2: 0 instructions decoded\n"));
}

}  // namespace
}  // namespace WGFShaderCompilerEncoder

namespace WGFShaderCompilerEncoder {
namespace {

TEST(ProfilerNames, StayWithinTheirBufferAndSayWhetherTheyFit) {
    const struct {
        size_t size;
        uint32_t result;
        const char* text;
    } kCases[] = {
        {0, kFormatInvalidSize, "untouched"}, {size_t{1} << 31, kFormatInvalidSize, "untouched"},
        {8, kFormatted, "abc42"},             {6, kFormatted, "abc42"},
        {5, kFormatTruncated, "abc4"},        {1, kFormatTruncated, ""},
    };
    for (const auto& [size, result, text] : kCases) {
        char buffer[16] = "untouched";
        EXPECT_EQ(formatBounded(buffer, size, "%s%d", "abc", 42), result) << size;
        EXPECT_STREQ(buffer, text) << size;
    }
    // The number is appended in decimal to the name of the category.
    EXPECT_EQ(codeCategoryName(CodeCategory::unknown, 7), "UnknownJIT7");
    EXPECT_EQ(codeCategoryName(CodeCategory::geometryShader, 12), "GeometryShaderCode12");
    EXPECT_EQ(codeCategoryName(CodeCategory(8), 1), "RunTimeCode1");
}

}  // namespace
}  // namespace WGFShaderCompilerEncoder
