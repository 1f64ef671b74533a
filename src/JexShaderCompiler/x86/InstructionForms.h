#pragma once

#include <span>
#include <string_view>

#include "JexShaderCompiler/x86/Operand.h"

// clang-format off
#define X86_MNEMONICS(X) \
    X(add) X(addps) X(addss) X(and_) X(andnps) X(andps) X(blendps) X(blendvps) X(call) X(cdq) X(cmovb) X(cmovbe) \
    X(cmove) X(cmovl) X(cmovle) X(cmovnb) X(cmovnbe) X(cmovne) X(cmovnl) X(cmovnle) X(cmp) X(cmpeqps) X(cmpeqss) \
    X(cmpleps) X(cmpless) X(cmpltps) X(cmpltss) X(cmpneqps) X(cmpneqss) X(cmpnleps) X(cmpnless) X(cmpnltps) \
    X(cmpnltss) X(cmpordps) X(cmpordss) X(cmpunordps) X(cmpunordss) X(comiss) X(cvtdq2ps) X(cvtpi2ps) X(cvtps2dq) \
    X(cvtps2pi) X(cvtsi2ss) X(cvtss2si) X(cvttps2dq) X(cvttps2pi) X(cvttss2si) X(dec) X(div_) X(divps) X(divss) \
    X(dpps) X(extractps) X(idiv) X(imul) X(inc) X(insertps) X(ja) X(jae) X(jb) X(jbe) X(je) X(jg) X(jge) X(jl) \
    X(jle) X(jmp) X(jne) X(jns) X(jnz) X(jo) X(jp) X(js) X(jz) X(ldmxcsr) X(lea) X(maxps) X(maxss) X(minps) X(minss) \
    X(mov) X(movaps) X(movd) X(movdqa) X(movhlps) X(movhps) X(movlhps) X(movlps) X(movmskps) X(movntps) X(movq) \
    X(movq2dq) X(movsd) X(movss) X(movsx) X(movsxd) X(movups) X(mul) X(mulps) X(mulss) X(neg) X(nop) X(not_) X(or_) \
    X(orps) X(paddd) X(paddq) X(pand) X(pandn) X(pcmpeqd) X(pcmpgtd) X(pextrd) X(pinsrd) X(pmaxsd) X(pmaxud) \
    X(pminsd) X(pminud) X(pmovmskb) X(pmovzxbd) X(pmuldq) X(pmulld) X(pmuludq) X(pop) X(por) X(pshufd) X(pslld) \
    X(pslldq) X(psllq) X(psrad) X(psrld) X(psrldq) X(psrlq) X(psubd) X(ptest) X(punpckldq) X(punpcklqdq) X(push) \
    X(pxor) X(rcpps) X(rcpss) X(ret) X(roundps) X(rsqrtps) X(rsqrtss) X(sar) X(shl) X(shld) X(shr) \
    X(shufpd) X(shufps) X(sqrtps) X(sqrtss) X(stmxcsr) X(sub) X(subps) X(subss) X(test) X(unpckhps) X(unpcklps) \
    X(xor_) X(xorps)
// clang-format on

namespace WGFShaderCompilerEncoder {

/// An instruction as assembly names it. Its operands choose among the forms that share the name.
enum Mnemonic : uint8_t {
    noMnemonic,
#define X86_ENUMERATOR(name) name,
    X86_MNEMONICS(X86_ENUMERATOR)
#undef X86_ENUMERATOR
};

std::string_view mnemonicName(Mnemonic mnemonic);

/// What one operand slot of a form accepts.
using OperandClasses = uint16_t;

namespace OperandClass {
inline constexpr OperandClasses none = 0, gpr32 = 1 << 0, gpr64 = 1 << 1, xmm = 1 << 2, mmx = 1 << 3, memory = 1 << 4,
                                signedImm8 = 1 << 5, imm8 = 1 << 6, imm16 = 1 << 7, imm32 = 1 << 8, label = 1 << 9,
                                function = 1 << 10, shiftCount = 1 << 11;
}

/// Where a form puts its register and memory operands.
struct OperandEncoding {
    enum Layout : uint8_t {
        bare,          ///< No ModRM byte.
        plusRegister,  ///< The first operand is added to the opcode.
        regFromRm,     ///< The first operand goes in ModRM.reg, the second in ModRM.rm.
        rmFromReg,     ///< The other way round.
        digit,         ///< The first operand goes in ModRM.rm and `value` in ModRM.reg.
        predicate,     ///< As regFromRm, followed by `value` as an immediate byte.
    };

    Layout layout;
    uint8_t value = 0;
};

struct InstructionForm {
    Mnemonic mnemonic;
    std::array<OperandClasses, 3> operands;
    uint8_t prefix;   ///< 0 for none.
    uint32_t opcode;  ///< One to three bytes, the first one highest.
    OperandEncoding encoding;
};

std::span<const InstructionForm> InstructionFormTable();

/// An instruction with its operands, destination first.
struct Instruction {
    /// Picks the shortest form that takes the operands. It is an assertion failure when there is none.
    explicit Instruction(Mnemonic mnemonic, const Operand& first = {}, const Operand& second = {},
                         const Operand& third = {});

    const InstructionForm* form;
    std::array<Operand, 3> operands;
};

}  // namespace WGFShaderCompilerEncoder
