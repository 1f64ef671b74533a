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

    constexpr Operand() : immediate_(0) {}
    constexpr Operand(Gpr reg) : kind_(Kind::gpr), gpr_(reg) {}
    constexpr Operand(Xmm reg) : kind_(Kind::xmm), gpr_{reg.number} {}
    constexpr Operand(Mmx reg) : kind_(Kind::mmx), gpr_{reg.number} {}
    constexpr Operand(Address address) : kind_(Kind::memory), address_(address) {}
    constexpr Operand(Constant constant) : kind_(Kind::constant), constant_(constant) {}
    constexpr Operand(Label label) : kind_(Kind::label), label_(label) {}
    constexpr Operand(Function function) : kind_(Kind::function), function_(function) {}
    constexpr Operand(std::integral auto value) : kind_(Kind::immediate), immediate_(static_cast<int32_t>(value)) {}

    constexpr Kind kind() const { return kind_; }
    constexpr bool isNone() const { return kind_ == Kind::none; }
    constexpr bool isGpr() const { return kind_ == Kind::gpr; }
    constexpr bool isXmm() const { return kind_ == Kind::xmm; }
    constexpr bool isRegister() const { return isGpr() || isXmm() || kind_ == Kind::mmx; }
    constexpr bool isImmediate() const { return kind_ == Kind::immediate; }

    constexpr bool is(Xmm reg) const { return isXmm() && xmm() == reg; }
    /// At either width.
    constexpr bool is(Gpr reg) const { return isGpr() && registerNumber() == reg.number; }

    constexpr uint8_t registerNumber() const { return gpr_.number; }
    constexpr Gpr gpr() const { return gpr_; }
    constexpr Xmm xmm() const { return {gpr_.number}; }
    constexpr const Address& address() const { return address_; }
    constexpr const Constant& constant() const { return constant_; }
    constexpr int32_t immediate() const { return immediate_; }
    constexpr Label label() const { return label_; }
    constexpr Function function() const { return function_; }

private:
    Kind kind_ = Kind::none;
    union {
        Gpr gpr_;  // Holds the number of a register of any class.
        Address address_;
        Constant constant_;
        int32_t immediate_;
        Label label_;
        Function function_;
    };
};

/// The immediate of pshufd and shufps that takes lanes x, y, z and w from the given lanes.
constexpr uint8_t shuffle(unsigned x, unsigned y, unsigned z, unsigned w) {
    return static_cast<uint8_t>(x | y << 2 | z << 4 | w << 6);
}

}  // namespace WGFShaderCompilerEncoder

namespace x86 = WGFShaderCompilerEncoder;
