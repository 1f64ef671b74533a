#include <gmock/gmock.h>
#include <sys/mman.h>
#include <sys/time.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <numeric>
#include <random>

#include "JexShaderCompiler/support/Errors.h"
#include "JexShaderCompiler/support/MathRoutines.h"
#include "x86/Assembler.h"

namespace WGFShaderCompilerEncoder {
namespace {

using namespace WGFShaderCompiler;
using testing::ElementsAre;

constexpr OptionFlags kBranchOptions[] = {0, OPT_SHORTEN_BRANCHES, OPT_DROP_JUMPS_TO_NEXT, kDefaultOptions};

void pad(Assembler& assembler, int bytes) {
    while (bytes-- > 0) assembler.emit(nop);
}

TEST(Branches, AreShortExactlyWhenTheyFit) {
    for (const int gap : {0, 1, 126, 127, 128, 129}) {
        for (const bool forward : {false, true}) {
            Assembler a;
            const Label target = a.newLabel();
            if (forward) a.emit(jne, target);
            if (!forward) a.defineLabel(target);
            pad(a, gap);
            if (forward) a.defineLabel(target);
            if (!forward) a.emit(jne, target);

            const size_t size = forward && gap == 0 ? 0 : gap <= (forward ? 127 : 126) ? 2 : 6;
            EXPECT_EQ(a.assemble().size(), gap + size) << gap << (forward ? " forward" : " back");
        }
    }
}

// Pieces of random lengths, each of which adds its own constant to a hash and jumps to the next in a shuffled order.
TEST(Branches, ReachTheirTargetsWhileTheCodeGrowsAndShrinks) {
    constexpr uint32_t kPieces = 1000;
    for (const OptionFlags flags : kBranchOptions) {
        std::mt19937 random(flags);
        std::vector<uint32_t> order(kPieces);
        std::iota(order.begin(), order.end(), 0);
        for (auto group = order.begin(); group != order.end(); group += 8) std::shuffle(group, group + 8, random);

        Assembler a;
        std::vector<Label> labels(kPieces + 1), successors(kPieces);
        for (Label& label : labels) label = a.newLabel();
        uint32_t expected = 0;
        for (uint32_t i = 0; i < kPieces; ++i) {
            successors[order[i]] = labels[i + 1 < kPieces ? order[i + 1] : kPieces];
            expected = expected * 3 + order[i];
        }

        a.emit(xor_, eax, eax);
        a.emit(jmp, labels[order[0]]);
        for (uint32_t piece = 0; piece < kPieces; ++piece) {
            a.defineLabel(labels[piece]);
            pad(a, random() % 20);
            a.emit(lea, eax, ptr(rax, rax, 2));
            a.emit(add, eax, splat(piece));
            a.emit(cmp, eax, eax);
            a.emit(random() % 2 ? jmp : je, successors[piece]);
        }
        a.defineLabel(labels[kPieces]);
        a.emit(mov, ptr(rcx), eax);
        a.emit(ret);
        a.assemble(flags);

        uint32_t hash = 0;
        a.run(&hash);
        EXPECT_EQ(hash, expected) << "flags " << flags;
    }
}

TEST(Branches, LabelsDoNotWrapAndMustBeDefined) {
    Assembler a;
    a.defineLabel(a.newLabel());
    Label last;
    while (last.number != 0x10001) last = a.newLabel();
    a.emit(jmp, last);
    EXPECT_THROW(a.assemble(), ErrorCode);
}

TEST(Calls, ReachAFunctionMoreThanTwoGigabytesAway) {
    // Whichever side of this range the code is on, one of its ends is out of reach.
    constexpr size_t kRange = size_t{5} << 30, kPage = 4096;
    auto* range = static_cast<uint8_t*>(mmap(nullptr, kRange, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(range, MAP_FAILED);

    Assembler a;
    for (uint8_t* function : {range, range + kRange - kPage}) {
        const uint8_t kIncrement[] = {0xFF, 0x01, 0xC3};  // inc dword [rcx]; ret
        ASSERT_EQ(mprotect(function, kPage, PROT_READ | PROT_WRITE | PROT_EXEC), 0);
        std::memcpy(function, kIncrement, sizeof kIncrement);
        a.emit(call, Function{function});
        a.emit(call, Function{function});
    }
    a.emit(ret);
    EXPECT_EQ(a.assemble().size(), 21u);

    int calls = 0;
    a.run(&calls);
    EXPECT_EQ(calls, 4);
    munmap(range, kRange);
}

TEST(InstructionList, MovesAnyLaneToAnyOther) {
    for (unsigned source = 0; source < 4; ++source) {
        for (unsigned target = 0; target < 4; ++target) {
            Assembler a;
            a.emit(movaps, xmm1, Constant{{10, 11, 12, 13}});
            a.moveComponent(xmm1, source, target);
            a.emit(movups, ptr(rcx), xmm1);
            a.emit(ret);
            a.assemble();

            uint32_t lanes[4];
            a.run(lanes);
            EXPECT_EQ(lanes[target], 10 + source) << source << " to " << target;
        }
    }
}

/// An insertion moves the stack adjustments behind it, which are patched by their places in the list.
TEST(InstructionList, InsertsBehindACellOrAtTheEnd) {
    Assembler a;
    const auto first = a.appendInstruction(Instruction(mov, eax, 1));
    a.appendStackReserve();
    const auto shift = a.appendInstruction(Instruction(shl, eax, 4));
    a.appendStackRelease();
    a.insertAfter(Instruction(add, eax, 2), first);
    a.insertAfter(Instruction(imul, eax, eax, 5), shift + 1);
    a.patchStackAdjustments(24);
    a.emit(mov, ptr(rcx), eax);
    a.insertAfter(Instruction(ret));
    a.assemble();

    uint32_t result = 0;
    a.run(&result);
    EXPECT_EQ(result, ((1 + 2) << 4) * 5);
}

TEST(InstructionList, ExpandsTheImmediateConstantBufferForFourPixels) {
    const uint32_t words[] = {1, 2, 3, 4, 5};
    Assembler a;
    a.loadImmediateConstantBuffer(words, 4);
    a.finalize(a.container);
    EXPECT_THAT(
        std::span(a.container.getImmediateConstantBufferData(), a.container.getImmediateConstantBufferSize() / 4),
        ElementsAre(1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4));
}

/// The buffer lies behind the code with the other constants, which share its entries.
TEST(InstructionList, ReadsAConstantFromAnEqualEntryOfTheImmediateConstantBuffer) {
    const uint32_t words[] = {1, 2, 3, 4, 5, 6, 7, 8};
    Assembler a;
    a.loadImmediateConstantBuffer(words, 4);
    a.emit(movaps, xmm0, Constant{{6, 6, 6, 6}});
    a.emit(paddd, xmm0, Constant{{9, 10, 11, 12}});
    a.emit(movups, ptr(rcx), xmm0);
    a.emit(ret);
    const std::span<const uint8_t> code = a.assemble();
    a.finalize(a.container);

    const uint32_t* buffer = a.container.getImmediateConstantBufferData();
    ASSERT_EQ(a.container.getImmediateConstantBufferSize(), 128u);
    EXPECT_THAT(std::span(buffer + 20, 8), ElementsAre(6, 6, 6, 6, 7, 7, 7, 7));
    // movaps xmm0, [rip + displacement] is 0F 28 05 and four bytes of displacement.
    int32_t displacement = 0;
    std::memcpy(&displacement, code.data() + 3, sizeof displacement);
    EXPECT_EQ(code.data() + 7 + displacement, reinterpret_cast<const uint8_t*>(buffer + 20));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(buffer), code.data() + (code.size() + 15) / 16 * 16);

    uint32_t lanes[4];
    a.run(lanes);
    EXPECT_THAT(lanes, ElementsAre(15, 16, 17, 18));
}

/// Interrupts the process thousands of times a second with a handler that scribbles over the stack.
class SignalStorm {
public:
    SignalStorm() : previous_(std::signal(SIGALRM, scribble)) { setInterval(100); }
    ~SignalStorm() {
        setInterval(0);
        std::signal(SIGALRM, previous_);
    }

    static inline volatile sig_atomic_t count = 0;

private:
    static void scribble(int) {
        volatile char junk[2048];
        for (auto& byte : junk) byte = 0x5A;
        count = count + 1;
    }
    static void setInterval(long microseconds) {
        const itimerval timer{{0, microseconds}, {0, microseconds}};
        setitimer(ITIMER_REAL, &timer, nullptr);
    }

    sighandler_t previous_;
};

TEST(Frames, KeepTheNonVolatileRegistersUnderSignals) {
    constexpr Gpr kKept[] = {rsi, rdi, rbx, rbp, r12, r13, r14, r15};
    struct alignas(16) Data {
        uint32_t xmms[10][4];
        uint64_t gprs[8];
        uint64_t stackPointer;
    };

    // Wrecks every register, calls every maths routine and leaves from inside a subroutine with a large frame.
    Assembler callee;
    const Label exit = callee.newLabel(), subroutine = callee.newLabel();
    callee.markPrologue();
    callee.emit(mov, rsi, rcx);
    for (Gpr reg : std::span(kKept).subspan(1)) callee.emit(mov, reg, rsi);
    callee.emit(call, subroutine);
    callee.defineLabel(exit);
    callee.markEpilogue();
    callee.emit(ret);
    callee.defineLabel(subroutine);
    callee.appendStackReserve();
    for (const MathCallDescriptor* routine : mathRoutineTable().routines) {
        // The lanes outside a routine's domain take its slow path, which uses more registers.
        for (uint8_t number = 0; number < 16; ++number)
            callee.emit(movaps, Xmm{number}, Constant{{0, 0x7F000000, ~0u, 1}});
        callee.emit(call, Function{routine->function});
        callee.emit(xor_, rdi, rbx);
        callee.emit(add, rsi, rdi);
        callee.emit(mov, rdi, rbx);
    }
    callee.emit(jmp, exit);
    callee.patchStackAdjustments(3 * 4096);
    callee.insertPrologueEpilogue({8192, 0xFFFF, 0xFFFF, offsetof(Data, stackPointer)});

    Assembler caller;
    caller.markPrologue();
    caller.emit(mov, ptr(rsp), rcx);
    for (uint8_t i = 0; i < 10; ++i) caller.emit(movaps, Xmm{uint8_t(6 + i)}, splat(200 + i));
    for (int i = 0; i < 8; ++i) caller.emit(mov, kKept[i], 100 + i);
    caller.emit(call, Function{callee.assemble().data()});
    caller.emit(mov, rcx, ptr(rsp));
    for (uint8_t i = 0; i < 10; ++i) caller.emit(movaps, ptr(rcx, 16 * i), Xmm{uint8_t(6 + i)});
    for (int i = 0; i < 8; ++i) caller.emit(mov, ptr(rcx, offsetof(Data, gprs) + 8 * i), kKept[i]);
    caller.markEpilogue();
    caller.emit(ret);
    caller.insertPrologueEpilogue({16, 0xFFFF, 0xFFFF, std::nullopt});
    caller.assemble();

    const SignalStorm storm;
    while (SignalStorm::count < 2000) {
        Data data{};
        caller.run(&data);
        for (uint32_t i = 0; i < 8; ++i) ASSERT_EQ(data.gprs[i], 100 + i);
        for (uint32_t i = 0; i < 10; ++i) ASSERT_EQ(data.xmms[i][3], 200 + i);
    }
}

TEST(MathRoutines, AreWithinAFewUlpsOfTheCLibrary) {
    using enum MathRoutine;
    const struct {
        MathRoutine routine;
        double (*reference)(double, double);
        float low, high;
    } kCases[] = {
        {sin, [](double x, double) { return std::sin(x); }, -100, 100},
        {cos, [](double x, double) { return std::cos(x); }, -100, 100},
        {exp, [](double x, double) { return std::exp2(x); }, -100, 100},
        {log, [](double x, double) { return std::log2(x); }, 1e-3f, 1e3f},
        {pow, [](double x, double y) { return std::pow(x, y); }, 0.01f, 10},
        {tan, [](double x, double) { return std::tan(x); }, -10, 10},
        {asin, [](double x, double) { return std::asin(x); }, -1, 1},
        {acos, [](double x, double) { return std::acos(x); }, -1, 1},
        {atan, [](double x, double) { return std::atan(x); }, -100, 100},
        {atan2, [](double y, double x) { return std::atan2(y, x); }, -10, 10},
    };
    std::mt19937 random;
    for (const auto& [routine, reference, low, high] : kCases) {
        const auto next = [&] { return std::uniform_real_distribution(low, high)(random); };
        for (int trial = 0; trial < 1000; ++trial) {
            const MathCallDescriptor::Lanes x{next(), next(), next(), next()}, y{next(), next(), next(), next()};
            const auto result = findMathRoutine(&mathRoutineTable(), routine)->evaluate(x, y);
            for (size_t i = 0; i < 4; ++i)
                ASSERT_FLOAT_EQ(result[i], reference(x[i], y[i])) << "routine " << static_cast<int>(routine);
        }
    }
}

}  // namespace
}  // namespace WGFShaderCompilerEncoder
