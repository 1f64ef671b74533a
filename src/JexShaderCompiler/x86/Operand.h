#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>

namespace WGFShaderCompilerEncoder {

/// A general-purpose register, at 32 or 64 bits.
struct Gpr {
    uint8_t number = 0;
    bool wide = false;

    constexpr Gpr r32() const { return {number, false}; }
    constexpr Gpr r64() const { return {number, true}; }
    bool operator==(const Gpr&) const = default;
};

struct Xmm {
    uint8_t number = 0;
    bool operator==(const Xmm&) const = default;
};

struct Mmx {
    uint8_t number = 0;
};

// clang-format off
inline constexpr Gpr eax{0}, ecx{1}, edx{2}, ebx{3}, ebp{5}, esi{6}, edi{7},
                     r8d{8}, r9d{9}, r10d{10}, r11d{11}, r12d{12}, r13d{13}, r14d{14}, r15d{15};
inline constexpr Gpr rax{0, true}, rcx{1, true}, rdx{2, true}, rbx{3, true}, rsp{4, true}, rbp{5, true},
                     rsi{6, true}, rdi{7, true}, r8{8, true}, r9{9, true}, r10{10, true}, r11{11, true},
                     r12{12, true}, r13{13, true}, r14{14, true}, r15{15, true};
inline constexpr Xmm xmm0{0}, xmm1{1}, xmm2{2}, xmm3{3}, xmm4{4}, xmm5{5}, xmm6{6}, xmm7{7}, xmm8{8}, xmm9{9},
                     xmm10{10}, xmm11{11}, xmm12{12}, xmm13{13}, xmm14{14}, xmm15{15};
// clang-format on

/// Registers of one class, a bit for each register number.
using RegisterSet = uint16_t;

/// [base + index * scale + displacement], with 64-bit registers.
struct Address {
    static constexpr uint8_t kNoRegister = 255;

    uint8_t base = kNoRegister;
    uint8_t index = kNoRegister;
    uint8_t scale = 1;
    bool wide = false;  ///< Matters only when no general-purpose operand gives the instruction its width.
    int32_t displacement = 0;

    constexpr Address operator+(int32_t offset) const { return {base, index, scale, wide, displacement + offset}; }
    bool operator==(const Address&) const = default;
};

constexpr Address ptr(Gpr base, int32_t displacement = 0) {
    return {.base = base.number, .displacement = displacement};
}
constexpr Address ptr(Gpr base, Gpr index, uint8_t scale = 1, int32_t displacement = 0) {
    return {.base = base.number, .index = index.number, .scale = scale, .displacement = displacement};
}
/// An address without a base.
constexpr Address scaled(Gpr index, uint8_t scale, int32_t displacement = 0) {
    return {.index = index.number, .scale = scale, .displacement = displacement};
}
constexpr Address qword(Address address) {
    address.wide = true;
    return address;
}

/// Sixteen aligned bytes behind the code, usable wherever memory is read.
struct Constant {
    std::array<uint32_t, 4> words{};
    auto operator<=>(const Constant&) const = default;
};

constexpr Constant splat(uint32_t word) {
    return {{word, word, word, word}};
}
constexpr Constant splat(int32_t word) {
    return splat(static_cast<uint32_t>(word));
}
constexpr Constant splat(float value) {
    return splat(std::bit_cast<uint32_t>(value));
}

/// A place in the code. Labels count from 1, so a default one names nothing.
struct Label {
    uint32_t number = 0;

    explicit constexpr operator bool() const { return number != 0; }
    bool operator==(const Label&) const = default;
};

/// A routine outside the generated code, as the target of a call.
struct Function {
    const void* address = nullptr;
};

/// Any operand of an instruction. Everything above converts to it, and so does an integer, as an immediate.
class Operand {
public:
    enum class Kind : uint8_t { none, gpr, xmm, mmx, memory, constant, immediate, label, function };

    constexpr Operand() : m_immediate(0) {}
    constexpr Operand(Gpr reg) : m_kind(Kind::gpr), m_gpr(reg) {}
    constexpr Operand(Xmm reg) : m_kind(Kind::xmm), m_gpr{reg.number} {}
    constexpr Operand(Mmx reg) : m_kind(Kind::mmx), m_gpr{reg.number} {}
    constexpr Operand(Address address) : m_kind(Kind::memory), m_address(address) {}
    constexpr Operand(Constant constant) : m_kind(Kind::constant), m_constant(constant) {}
    constexpr Operand(Label label) : m_kind(Kind::label), m_label(label) {}
    constexpr Operand(Function function) : m_kind(Kind::function), m_function(function) {}
    constexpr Operand(std::integral auto value) : m_kind(Kind::immediate), m_immediate(static_cast<int32_t>(value)) {}

    constexpr Kind kind() const { return m_kind; }
    constexpr bool isNone() const { return m_kind == Kind::none; }
    constexpr bool isGpr() const { return m_kind == Kind::gpr; }
    constexpr bool isXmm() const { return m_kind == Kind::xmm; }
    constexpr bool isRegister() const { return isGpr() || isXmm() || m_kind == Kind::mmx; }
    constexpr bool isMemory() const { return m_kind == Kind::memory || m_kind == Kind::constant; }
    constexpr bool isImmediate() const { return m_kind == Kind::immediate; }

    constexpr bool is(Xmm reg) const { return isXmm() && xmm() == reg; }
    /// At either width.
    constexpr bool is(Gpr reg) const { return isGpr() && registerNumber() == reg.number; }

    constexpr uint8_t registerNumber() const { return m_gpr.number; }
    constexpr Gpr gpr() const { return m_gpr; }
    constexpr Xmm xmm() const { return {m_gpr.number}; }
    constexpr const Address& address() const { return m_address; }
    constexpr const Constant& constant() const { return m_constant; }
    constexpr int32_t immediate() const { return m_immediate; }
    constexpr Label label() const { return m_label; }
    constexpr Function function() const { return m_function; }

private:
    Kind m_kind = Kind::none;
    union {
        Gpr m_gpr;  // Holds the number of a register of any class.
        Address m_address;
        Constant m_constant;
        int32_t m_immediate;
        Label m_label;
        Function m_function;
    };
};

/// The immediate of pshufd and shufps that takes lanes x, y, z and w from the given lanes.
constexpr uint8_t shuffle(unsigned x, unsigned y, unsigned z, unsigned w) {
    return static_cast<uint8_t>(x | y << 2 | z << 4 | w << 6);
}

}  // namespace WGFShaderCompilerEncoder

namespace x86 = WGFShaderCompilerEncoder;
