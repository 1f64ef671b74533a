#include "JexShaderCompiler/x86/InstructionForms.h"

#include <algorithm>
#include <utility>

#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompilerEncoder {
namespace {

constexpr OperandClasses R32 = OperandClass::gpr32, R = R32 | OperandClass::gpr64, CL = OperandClass::shiftCount;
constexpr OperandClasses X = OperandClass::xmm, P = OperandClass::mmx;
constexpr OperandClasses M = OperandClass::memory, RM = R | M, XM = X | M, PM = P | M;
constexpr OperandClasses S8 = OperandClass::signedImm8, I8 = OperandClass::imm8;
constexpr OperandClasses I16 = OperandClass::imm16, I32 = OperandClass::imm32;
constexpr OperandClasses L = OperandClass::label, Target = L | OperandClass::function;

constexpr OperandEncoding bare{OperandEncoding::bare}, plusRegister{OperandEncoding::plusRegister};
constexpr OperandEncoding regFromRm{OperandEncoding::regFromRm}, rmFromReg{OperandEncoding::rmFromReg};
constexpr OperandEncoding digit(uint8_t value) {
    return {OperandEncoding::digit, value};
}
constexpr OperandEncoding predicate(uint8_t value) {
    return {OperandEncoding::predicate, value};
}

// In the order of the mnemonics. Of the forms of one mnemonic, the first that fits is taken.
// clang-format off
constexpr InstructionForm kForms[] = {
    {add,         {RM, S8},      0,    0x83,     digit(0)},
    {add,         {RM, I32},     0,    0x81,     digit(0)},
    {add,         {R, RM},       0,    0x03,     regFromRm},
    {add,         {RM, R},       0,    0x01,     rmFromReg},
    {addps,       {X, XM},       0,    0x0F58,   regFromRm},
    {addss,       {X, XM},       0xF3, 0x0F58,   regFromRm},
    {and_,        {RM, S8},      0,    0x83,     digit(4)},
    {and_,        {RM, I32},     0,    0x81,     digit(4)},
    {and_,        {R, RM},       0,    0x23,     regFromRm},
    {and_,        {RM, R},       0,    0x21,     rmFromReg},
    {andnps,      {X, XM},       0,    0x0F55,   regFromRm},
    {andps,       {X, XM},       0,    0x0F54,   regFromRm},
    {blendps,     {X, XM, I8},   0x66, 0x0F3A0C, regFromRm},
    {blendvps,    {X, XM},       0x66, 0x0F3814, regFromRm},
    {call,        {Target},      0,    0xE8,     bare},
    {call,        {RM},          0,    0xFF,     digit(2)},
    {cdq,         {},            0,    0x99,     bare},
    {cmovb,       {R, RM},       0,    0x0F42,   regFromRm},
    {cmovbe,      {R, RM},       0,    0x0F46,   regFromRm},
    {cmove,       {R, RM},       0,    0x0F44,   regFromRm},
    {cmovl,       {R, RM},       0,    0x0F4C,   regFromRm},
    {cmovle,      {R, RM},       0,    0x0F4E,   regFromRm},
    {cmovnb,      {R, RM},       0,    0x0F43,   regFromRm},
    {cmovnbe,     {R, RM},       0,    0x0F47,   regFromRm},
    {cmovne,      {R, RM},       0,    0x0F45,   regFromRm},
    {cmovnl,      {R, RM},       0,    0x0F4D,   regFromRm},
    {cmovnle,     {R, RM},       0,    0x0F4F,   regFromRm},
    {cmp,         {RM, S8},      0,    0x83,     digit(7)},
    {cmp,         {RM, I32},     0,    0x81,     digit(7)},
    {cmp,         {RM, R},       0,    0x39,     rmFromReg},
    {cmp,         {R, RM},       0,    0x3B,     regFromRm},
    {cmpeqps,     {X, XM},       0,    0x0FC2,   predicate(0)},
    {cmpeqss,     {X, XM},       0xF3, 0x0FC2,   predicate(0)},
    {cmpleps,     {X, XM},       0,    0x0FC2,   predicate(2)},
    {cmpless,     {X, XM},       0xF3, 0x0FC2,   predicate(2)},
    {cmpltps,     {X, XM},       0,    0x0FC2,   predicate(1)},
    {cmpltss,     {X, XM},       0xF3, 0x0FC2,   predicate(1)},
    {cmpneqps,    {X, XM},       0,    0x0FC2,   predicate(4)},
    {cmpneqss,    {X, XM},       0xF3, 0x0FC2,   predicate(4)},
    {cmpnleps,    {X, XM},       0,    0x0FC2,   predicate(6)},
    {cmpnless,    {X, XM},       0xF3, 0x0FC2,   predicate(6)},
    {cmpnltps,    {X, XM},       0,    0x0FC2,   predicate(5)},
    {cmpnltss,    {X, XM},       0xF3, 0x0FC2,   predicate(5)},
    {cmpordps,    {X, XM},       0,    0x0FC2,   predicate(7)},
    {cmpordss,    {X, XM},       0xF3, 0x0FC2,   predicate(7)},
    {cmpunordps,  {X, XM},       0,    0x0FC2,   predicate(3)},
    {cmpunordss,  {X, XM},       0xF3, 0x0FC2,   predicate(3)},
    {comiss,      {X, XM},       0,    0x0F2F,   regFromRm},
    {cvtdq2ps,    {X, XM},       0,    0x0F5B,   regFromRm},
    {cvtpi2ps,    {X, PM},       0,    0x0F2A,   regFromRm},
    {cvtps2dq,    {X, XM},       0x66, 0x0F5B,   regFromRm},
    {cvtps2pi,    {P, XM},       0,    0x0F2D,   regFromRm},
    {cvtsi2ss,    {X, RM},       0xF3, 0x0F2A,   regFromRm},
    {cvtss2si,    {R, XM},       0xF3, 0x0F2D,   regFromRm},
    {cvttps2dq,   {X, XM},       0xF3, 0x0F5B,   regFromRm},
    {cvttps2pi,   {P, XM},       0,    0x0F2C,   regFromRm},
    {cvttss2si,   {R, XM},       0xF3, 0x0F2C,   regFromRm},
    {dec,         {RM},          0,    0xFF,     digit(1)},
    {div_,        {RM},          0,    0xF7,     digit(6)},
    {divps,       {X, XM},       0,    0x0F5E,   regFromRm},
    {divss,       {X, XM},       0xF3, 0x0F5E,   regFromRm},
    {dpps,        {X, XM, I8},   0x66, 0x0F3A40, regFromRm},
    {extractps,   {RM, X, I8},   0x66, 0x0F3A17, rmFromReg},
    {idiv,        {RM},          0,    0xF7,     digit(7)},
    {imul,        {RM},          0,    0xF7,     digit(5)},
    {imul,        {R, RM, I32},  0,    0x69,     regFromRm},
    {imul,        {R, RM},       0,    0x0FAF,   regFromRm},
    {inc,         {RM},          0,    0xFF,     digit(0)},
    {insertps,    {X, XM, I8},   0x66, 0x0F3A21, regFromRm},
    {ja,          {L},           0,    0x0F87,   bare},
    {jae,         {L},           0,    0x0F83,   bare},
    {jb,          {L},           0,    0x0F82,   bare},
    {jbe,         {L},           0,    0x0F86,   bare},
    {je,          {L},           0,    0x0F84,   bare},
    {jg,          {L},           0,    0x0F8F,   bare},
    {jge,         {L},           0,    0x0F8D,   bare},
    {jl,          {L},           0,    0x0F8C,   bare},
    {jle,         {L},           0,    0x0F8E,   bare},
    {jmp,         {L},           0,    0xE9,     bare},
    {jne,         {L},           0,    0x0F85,   bare},
    {jns,         {L},           0,    0x0F89,   bare},
    {jnz,         {L},           0,    0x0F85,   bare},
    {jo,          {L},           0,    0x0F80,   bare},
    {jp,          {L},           0,    0x0F8A,   bare},
    {js,          {L},           0,    0x0F88,   bare},
    {jz,          {L},           0,    0x0F84,   bare},
    {ldmxcsr,     {M},           0,    0x0FAE,   digit(2)},
    {lea,         {R, M},        0,    0x8D,     regFromRm},
    {maxps,       {X, XM},       0,    0x0F5F,   regFromRm},
    {maxss,       {X, XM},       0xF3, 0x0F5F,   regFromRm},
    {minps,       {X, XM},       0,    0x0F5D,   regFromRm},
    {minss,       {X, XM},       0xF3, 0x0F5D,   regFromRm},
    {mov,         {R32, I32},    0,    0xB8,     plusRegister},
    {mov,         {R, RM},       0,    0x8B,     regFromRm},
    {mov,         {RM, I32},     0,    0xC7,     digit(0)},
    {mov,         {RM, R},       0,    0x89,     rmFromReg},
    {movaps,      {X, XM},       0,    0x0F28,   regFromRm},
    {movaps,      {XM, X},       0,    0x0F29,   rmFromReg},
    {movd,        {X, RM},       0x66, 0x0F6E,   regFromRm},
    {movd,        {RM, X},       0x66, 0x0F7E,   rmFromReg},
    {movdqa,      {X, XM},       0x66, 0x0F6F,   regFromRm},
    {movhlps,     {X, X},        0,    0x0F12,   regFromRm},
    {movhps,      {X, M},        0,    0x0F16,   regFromRm},
    {movhps,      {M, X},        0,    0x0F17,   rmFromReg},
    {movlhps,     {X, X},        0,    0x0F16,   regFromRm},
    {movlps,      {X, M},        0,    0x0F12,   regFromRm},
    {movlps,      {M, X},        0,    0x0F13,   rmFromReg},
    {movmskps,    {R, X},        0,    0x0F50,   regFromRm},
    {movntps,     {M, X},        0,    0x0F2B,   rmFromReg},
    {movq,        {P, PM},       0,    0x0F6F,   regFromRm},
    {movq,        {PM, P},       0,    0x0F7F,   rmFromReg},
    {movq,        {X, XM},       0xF3, 0x0F7E,   regFromRm},
    {movq,        {XM, X},       0x66, 0x0FD6,   rmFromReg},
    {movq2dq,     {X, P},        0xF3, 0x0FD6,   regFromRm},
    {movsd,       {X, XM},       0xF2, 0x0F10,   regFromRm},
    {movsd,       {XM, X},       0xF2, 0x0F11,   rmFromReg},
    {movss,       {X, XM},       0xF3, 0x0F10,   regFromRm},
    {movss,       {XM, X},       0xF3, 0x0F11,   rmFromReg},
    {movsx,       {R, RM},       0,    0x0FBE,   regFromRm},
    {movsxd,      {R, RM},       0,    0x63,     regFromRm},
    {movups,      {X, XM},       0,    0x0F10,   regFromRm},
    {movups,      {XM, X},       0,    0x0F11,   rmFromReg},
    {mul,         {RM},          0,    0xF7,     digit(4)},
    {mulps,       {X, XM},       0,    0x0F59,   regFromRm},
    {mulss,       {X, XM},       0xF3, 0x0F59,   regFromRm},
    {neg,         {RM},          0,    0xF7,     digit(3)},
    {nop,         {},            0,    0x90,     bare},
    {not_,        {RM},          0,    0xF7,     digit(2)},
    {or_,         {RM, S8},      0,    0x83,     digit(1)},
    {or_,         {RM, I32},     0,    0x81,     digit(1)},
    {or_,         {R, RM},       0,    0x0B,     regFromRm},
    {or_,         {RM, R},       0,    0x09,     rmFromReg},
    {orps,        {X, XM},       0,    0x0F56,   regFromRm},
    {paddd,       {P, PM},       0,    0x0FFE,   regFromRm},
    {paddd,       {X, XM},       0x66, 0x0FFE,   regFromRm},
    {paddq,       {X, XM},       0x66, 0x0FD4,   regFromRm},
    {pand,        {P, PM},       0,    0x0FDB,   regFromRm},
    {pand,        {X, XM},       0x66, 0x0FDB,   regFromRm},
    {pandn,       {P, PM},       0,    0x0FDF,   regFromRm},
    {pandn,       {X, XM},       0x66, 0x0FDF,   regFromRm},
    {pcmpeqd,     {X, XM},       0x66, 0x0F76,   regFromRm},
    {pcmpgtd,     {X, XM},       0x66, 0x0F66,   regFromRm},
    {pextrd,      {RM, X, I8},   0x66, 0x0F3A16, rmFromReg},
    {pinsrd,      {X, RM, I8},   0x66, 0x0F3A22, regFromRm},
    {pmaxsd,      {X, XM},       0x66, 0x0F383D, regFromRm},
    {pmaxud,      {X, XM},       0x66, 0x0F383F, regFromRm},
    {pminsd,      {X, XM},       0x66, 0x0F3839, regFromRm},
    {pminud,      {X, XM},       0x66, 0x0F383B, regFromRm},
    {pmovmskb,    {R, X},        0x66, 0x0FD7,   regFromRm},
    {pmovzxbd,    {X, XM},       0x66, 0x0F3831, regFromRm},
    {pmuldq,      {X, XM},       0x66, 0x0F3828, regFromRm},
    {pmulld,      {X, XM},       0x66, 0x0F3840, regFromRm},
    {pmuludq,     {P, PM},       0,    0x0FF4,   regFromRm},
    {pmuludq,     {X, XM},       0x66, 0x0FF4,   regFromRm},
    {pop,         {R},           0,    0x58,     plusRegister},
    {por,         {P, PM},       0,    0x0FEB,   regFromRm},
    {por,         {X, XM},       0x66, 0x0FEB,   regFromRm},
    {pshufd,      {X, XM, I8},   0x66, 0x0F70,   regFromRm},
    {pslld,       {P, I8},       0,    0x0F72,   digit(6)},
    {pslld,       {X, I8},       0x66, 0x0F72,   digit(6)},
    {pslld,       {P, PM},       0,    0x0FF2,   regFromRm},
    {pslld,       {X, XM},       0x66, 0x0FF2,   regFromRm},
    {pslldq,      {X, I8},       0x66, 0x0F73,   digit(7)},
    {psllq,       {X, I8},       0x66, 0x0F73,   digit(6)},
    {psrad,       {P, I8},       0,    0x0F72,   digit(4)},
    {psrad,       {X, I8},       0x66, 0x0F72,   digit(4)},
    {psrad,       {P, PM},       0,    0x0FE2,   regFromRm},
    {psrad,       {X, XM},       0x66, 0x0FE2,   regFromRm},
    {psrld,       {P, I8},       0,    0x0F72,   digit(2)},
    {psrld,       {X, I8},       0x66, 0x0F72,   digit(2)},
    {psrld,       {P, PM},       0,    0x0FD2,   regFromRm},
    {psrld,       {X, XM},       0x66, 0x0FD2,   regFromRm},
    {psrldq,      {X, I8},       0x66, 0x0F73,   digit(3)},
    {psrlq,       {X, I8},       0x66, 0x0F73,   digit(2)},
    {psubd,       {P, PM},       0,    0x0FFA,   regFromRm},
    {psubd,       {X, XM},       0x66, 0x0FFA,   regFromRm},
    {ptest,       {X, XM},       0x66, 0x0F3817, regFromRm},
    {punpckldq,   {P, PM},       0,    0x0F62,   regFromRm},
    {punpckldq,   {X, XM},       0x66, 0x0F62,   regFromRm},
    {punpcklqdq,  {X, XM},       0x66, 0x0F6C,   regFromRm},
    {push,        {I32},         0,    0x68,     bare},
    {push,        {R},           0,    0x50,     plusRegister},
    {pxor,        {X, XM},       0x66, 0x0FEF,   regFromRm},
    {rcpps,       {X, XM},       0,    0x0F53,   regFromRm},
    {rcpss,       {X, XM},       0xF3, 0x0F53,   regFromRm},
    {ret,         {},            0,    0xC3,     bare},
    {ret,         {I16},         0,    0xC2,     bare},
    {roundps,     {X, XM, I8},   0x66, 0x0F3A08, regFromRm},
    {rsqrtps,     {X, XM},       0,    0x0F52,   regFromRm},
    {rsqrtss,     {X, XM},       0xF3, 0x0F52,   regFromRm},
    {sar,         {RM, CL},      0,    0xD3,     digit(7)},
    {sar,         {RM, I8},      0,    0xC1,     digit(7)},
    {shl,         {RM, CL},      0,    0xD3,     digit(4)},
    {shl,         {RM, I8},      0,    0xC1,     digit(4)},
    {shld,        {RM, R, I8},   0,    0x0FA4,   rmFromReg},
    {shr,         {RM, CL},      0,    0xD3,     digit(5)},
    {shr,         {RM, I8},      0,    0xC1,     digit(5)},
    {shufpd,      {X, XM, I8},   0x66, 0x0FC6,   regFromRm},
    {shufps,      {X, XM, I8},   0,    0x0FC6,   regFromRm},
    {sqrtps,      {X, XM},       0,    0x0F51,   regFromRm},
    {sqrtss,      {X, XM},       0xF3, 0x0F51,   regFromRm},
    {stmxcsr,     {M},           0,    0x0FAE,   digit(3)},
    {sub,         {RM, S8},      0,    0x83,     digit(5)},
    {sub,         {RM, I32},     0,    0x81,     digit(5)},
    {sub,         {R, RM},       0,    0x2B,     regFromRm},
    {subps,       {X, XM},       0,    0x0F5C,   regFromRm},
    {subss,       {X, XM},       0xF3, 0x0F5C,   regFromRm},
    {test,        {RM, R},       0,    0x85,     rmFromReg},
    {test,        {RM, I32},     0,    0xF7,     digit(0)},
    {unpckhps,    {X, XM},       0,    0x0F15,   regFromRm},
    {unpcklps,    {X, XM},       0,    0x0F14,   regFromRm},
    {xor_,        {RM, S8},      0,    0x83,     digit(6)},
    {xor_,        {R, RM},       0,    0x33,     regFromRm},
    {xor_,        {RM, I32},     0,    0x81,     digit(6)},
    {xor_,        {RM, R},       0,    0x31,     rmFromReg},
    {xorps,       {X, XM},       0,    0x0F57,   regFromRm},
};
// clang-format on

static_assert(std::ranges::is_sorted(kForms, {}, &InstructionForm::mnemonic));

constexpr std::string_view kMnemonicNames[] = {"",
#define X86_NAME(name) #name,
                                               X86_MNEMONICS(X86_NAME)
#undef X86_NAME
};

/// The forms of mnemonic m are the rows from kFirstForm[m] up to kFirstForm[m + 1].
constexpr auto kFirstForm = [] {
    std::array<uint16_t, std::size(kMnemonicNames) + 1> first{};
    for (const InstructionForm& form : kForms) ++first[form.mnemonic + 1];
    for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
    return first;
}();

OperandClasses classesOf(const Operand& operand) {
    switch (operand.kind()) {
        case Operand::Kind::none: break;
        case Operand::Kind::gpr: return (operand.gpr().wide ? OperandClass::gpr64 : R32) | (operand.is(ecx) ? CL : 0);
        case Operand::Kind::xmm: return X;
        case Operand::Kind::mmx: return P;
        case Operand::Kind::memory:
        case Operand::Kind::constant: return M;
        case Operand::Kind::label: return L;
        case Operand::Kind::function: return OperandClass::function;
        case Operand::Kind::immediate: {
            const int32_t value = operand.immediate();
            return I32 | (std::in_range<uint16_t>(value) ? I16 : 0) | (std::in_range<uint8_t>(value) ? I8 : 0) |
                   (std::in_range<int8_t>(value) ? S8 : 0);
        }
    }
    return OperandClass::none;
}

const InstructionForm* findForm(Mnemonic mnemonic, const std::array<OperandClasses, 3>& given) {
    const auto accepts = [](OperandClasses slot, OperandClasses operand) { return slot == operand || slot & operand; };
    for (size_t row = kFirstForm[mnemonic]; row < kFirstForm[mnemonic + 1]; ++row) {
        if (std::ranges::equal(kForms[row].operands, given, accepts)) return &kForms[row];
    }
    return nullptr;
}

}  // namespace

std::string_view mnemonicName(Mnemonic mnemonic) {
    const std::string_view name = kMnemonicNames[mnemonic];
    return name.substr(0, name.find('_'));
}

std::span<const InstructionForm> InstructionFormTable() {
    return kForms;
}

Instruction::Instruction(Mnemonic mnemonic, const Operand& first, const Operand& second, const Operand& third)
    : form(findForm(mnemonic, {classesOf(first), classesOf(second), classesOf(third)})),
      operands{first, second, third} {
    JIT_ASSERT(form != nullptr && "no form of the instruction takes these operands");
}

}  // namespace WGFShaderCompilerEncoder
