/*
 * Plays scripted command lists to engine processes through JEXHost_CPU and checks the replies, the
 * printed output and the reasons for refusals. A list is built from steps that pair a command with
 * its payload bytes, and play() sends them in order. Order matters because the engine keeps state
 * between commands: a selection or a count applies to what follows it. Steps that are merely sent
 * get no answer, so a test has to wait for the engine or request a value before it judges the
 * outcome.
 */
#include <gmock/gmock.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <random>

#include "JexShaderCompiler/sm4/SM4Instruction.h"
#include "JexShaderCompiler/support/CompileOptions.h"
#include "backend_jex/engine/JEXHost.h"
#include "platform/core/Exceptions.h"
#include "support/Expect.h"
#include "support/Text.h"
#include "support/sm4/Assembler.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar::Engine;
using namespace D3D10ShaderInstruction;
using enum Command;
using testing::HasSubstr;
using Bytes = std::vector<std::byte>;

// 112 bytes is the largest payload that travels inline and 113 the smallest that goes through the
// mapping. The sizes tried below sit around these limits, so a change here calls for new sizes
// there.
static_assert(transferModeFor(112) == TransferMode::inlined && transferModeFor(113) == TransferMode::mapped);
static_assert(kMaxMessageSize == 128 && kMappingSize == 24'883'200);

// Both constructors are implicit, so a list may hold a bare command or a braced pair. The payload
// is a copy of the value's bytes, and its length follows the argument's type: {setKernel, 1}
// carries 4 bytes, while {setKernel, uint64_t{0}} carries 8 and is refused.
struct Step {
    Step(Command command) : command(command) {}
    template <class T>
    Step(Command command, const T& value) : command(command), payload(bytesOf(value).begin(), bytesOf(value).end()) {}

    Command command;
    Bytes payload;
};
using Steps = std::vector<Step>;

Steps operator+(Steps first, const Steps& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// addKernel is answered with an index, which is read here although it is dropped, and compile()
// throws when the engine refuses the code. The rest is sent without waiting. A readOutput or
// disassemble in a list therefore leaves its reply uncollected, which suits only lists that the
// engine is expected to refuse.
void play(JEXHostBase& host, const Steps& steps) {
    for (const auto& [command, payload] : steps) {
        if (command == addKernel) {
            host.requestValue<uint32_t>(command);
        } else if (command == compile) {
            host.compile(payload);
        } else {
            host.send(command, payload);
        }
    }
}

Steps program(const SM4Instruction& instruction) {
    return {addKernel, {setInstructionCount, 1}, {compile, instruction}};
}

// The count goes first because the engine checks the size of the compile payload against it. The
// records travel end to end as one payload.
Steps program(const SM4Program& records) {
    Step compiled(compile);
    for (const SM4Record& record : records)
        compiled.payload.insert(compiled.payload.end(), bytesOf(record).begin(), bytesOf(record).end());
    return {addKernel, {setInstructionCount, static_cast<uint32_t>(records.size())}, compiled};
}

const Steps kEmptyKernel = program(SM4Instruction(SM4Opcode::ret));
// Two by two pixels of four floats: 16 bytes a pixel, 2 * 16 = 32 a row, 64 in all.
constexpr ImageDescription kImage{2, 2, 32, 4, 16};

TEST(EngineProtocol, PayloadsAndRepliesArriveIntactOnEitherSideOfTheLimits) {
    JEXHost_CPU host({ECHO_PROGRAM});
    std::mt19937 random;
    // These lie on either side of the inline limit and of the 128-byte message, and reach the
    // mapping's full size. The last 112 checks that an inline payload still arrives after a mapped
    // one.
    for (const std::size_t size : {1ul, 112ul, 113ul, 128ul, 129ul, kMappingSize, 112ul}) {
        Bytes sent(size), received(size);
        std::ranges::generate(sent, [&] { return std::byte(random()); });
        host.send(loadInput, sent);
        // The echo engine replies only to a message without a payload, so this brings back what
        // the send before it stored.
        host.request(readOutput, received);
        EXPECT_TRUE(received == sent) << size;
    }
    // One byte more than the mapping holds is refused with an exception, and the same host still
    // serves the request after it.
    EXPECT_THAT(internalErrorOf([&] { host.send(loadInput, Bytes(kMappingSize + 1)); }), HasSubstr("too large"));

    // The index comes back where the length of the text should.
    EXPECT_THAT(internalErrorOf([&] { host.disassemble(UINT_MAX); }), HasSubstr("more text than it can send"));
}

TEST(EngineProtocol, AnEngineThatNeverComesUpIsNotRunningAndSaysWhy) {
    // The first path cannot be started at all. The second starts, but ends at once without serving
    // anything.
    const std::pair<const char*, const char*> kCases[] = {
        {"/no/such/engine", "The test engine did not start: No such file or directory"},
        {"/bin/true", "The test engine ended: exit status 0"},
    };
    for (const auto& [path, reason] : kCases) {
        JEXHost_CPU host({path});
        // Construction does not throw in either case; the reason comes out at the first send.
        EXPECT_EQ(host.pEngine(), nullptr);
        try {
            host.send(run);
            ADD_FAILURE() << path;
        } catch (const InternalException& exception) {
            EXPECT_STREQ(exception.what(), reason);
        }
    }
}

TEST(EngineProtocol, RunByHandTheEngineSaysWhatItIsInOneLine) {
    // As from a shell: no channel, whatever descriptors this process holds.
    FILE* pOutput = popen("'" ENGINE_PROGRAM "' 2>&1 >/dev/null 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; echo $?", "r");
    // The shell applies redirections from left to right, so standard error goes to the pipe and
    // only standard output is discarded. The echo adds the exit status as a last line.
    ASSERT_NE(pOutput, nullptr);
    std::string text;
    for (char chunk[256]; std::fgets(chunk, sizeof chunk, pOutput);) text += chunk;
    pclose(pOutput);
    // One line, then the exit status.
    EXPECT_EQ(std::ranges::count(text, '\n'), 2) << text;
    EXPECT_THAT(text, testing::AllOf(testing::StartsWith("JEXTesterBE.exe is the test engine of Vornik's CPU back end, "
                                                         "which the library starts itself"),
                                     testing::EndsWith(")\n1\n")));
}

// Nine registers are read from register 1 on, so the value written to register 1 comes first and
// the one written to register 9 comes last, at index 8. The zero type and count in the request are
// replaced by the two commands after it. Commands 12 and 99 must leave the registers as they are.
TEST(EngineProtocol, RegistersReadBackAndUnknownCommandsArePassedOver) {
    JEXHost_CPU host({ENGINE_PROGRAM});
    play(host, {{setSlot, 5},
                {setRegister, 10},
                growSlot,
                {Command(12), kImage},
                Command(99),
                {writeRegister, ConstantRegister{{1, 2, 3, 4}, 5, 1}},
                {setRegister, 9},
                {writeValue, RegisterValue{5, 6, 7, 8}},
                {selectRegisters, RegisterRequest{0, 0, 5, 1}},
                {setRegisterType, SM4OperandType::constantBuffer},
                {setRegisterCount, 9}});
    const std::array<RegisterValue, 9> expected = {{{1, 2, 3, 4}, {}, {}, {}, {}, {}, {}, {}, {5, 6, 7, 8}}};
    EXPECT_EQ((host.requestValue<std::array<RegisterValue, 9>>(readRegisters)), expected);
}

TEST(EngineProtocol, CodeIsKeptByKernelIndexAndRunsAsOftenAsAsked) {
    // Captured before the host starts its engine, which inherits standard output at that moment.
    testing::internal::CaptureStdout();
    JEXHost_CPU host({ENGINE_PROGRAM});
    // Index 2 is selected before it exists: the first two addKernel steps make 0 and 1, and the
    // one inside kEmptyKernel makes 2. The selection is valid by the time the code arrives, and
    // the module is named after it.
    play(host, Steps{addKernel, addKernel, {setKernel, 2}} + kEmptyKernel +
                   Steps{{describeOutput, kImage}, {setRectangle, Rectangle{0, 0, 2, 1.5}}, {setRunCount, 3}, run});
    // The run is not answered, so its output is complete only once the engine has caught up.
    EXPECT_TRUE(host.WaitForEngine());
    EXPECT_THAT(host.disassemble(2), HasSubstr("ret"));
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::AllOf(HasSubstr("JEX: Received 1 SM4 Instructions (872 bytes)\n"),
                               HasSubstr(" bytes of JEX code for module JEXRuntimeExec_2\n"),
                               HasSubstr(") over rect { 0.00, 0.00, 2.00, 1.50 } 3 times\nClocks per iteration: ")));
}

/// A pixel program that names a vertex of its input.
SM4Program withVertexInput() {
    SM4Program records = sm4test::assemble("mov o0, v0");
    // Operand 1 is the source of the mov. It is replaced in the record by a two-dimensional input
    // operand, a vertex and a register.
    records[1].operands[1] = sourceOperand2D(SM4OperandType::input, 0, 0);
    return records;
}

TEST(EngineProtocol, TheEngineRefusesWhatItCannotTrust) {
    const uint32_t word = 0;
    // Slot 0 with a single register, so that larger indices and counts fall outside it.
    const Steps oneRegister = {{setRegister, 1}, growSlot};
    const Steps ready = kEmptyKernel + Steps{{describeOutput, kImage}};
    // Some sizes are picked to wrap in 32 bits. With 872 bytes to a record, 1 + 2^29 records come
    // to 872 modulo 2^32, just what one record sends; 2^16 rows of 2^16 bytes come to 0. Three
    // pixels need 3 * 16 = 48 bytes a row and are given 32. NaN compares false with every bound,
    // so a test for being outside would let it through where a test for being inside does not.
    const std::pair<Steps, const char*> kCases[] = {
        {{{setKernel, uint64_t{0}}}, "wrong size"},
        {{addKernel, {setInstructionCount, 2}, {compile, SM4Record{}}}, "wrong size"},
        {{addKernel, {setInstructionCount, 1 + (1u << 29)}, {compile, SM4Record{}}}, "wrong size"},
        {Steps{{setKernel, 1}} + kEmptyKernel, "no such kernel"},
        {{addKernel, run}, "no such kernel"},
        {{{setKernel, -1}, disassemble}, "no such kernel"},
        {program(SM4Instruction::immediateConstantBuffer({&word, 1})), "custom data"},
        {program(SM4Instruction(SM4Opcode::endif)), "do not nest properly: a fault of the compiler"},
        {program(withVertexInput()), "beyond the limits of the JIT (0x80004005)"},
        {program(sm4test::assemble("dcl_constantBuffer cb0[40]; mov o0, cb0[39]")) + oneRegister +
             Steps{{describeOutput, kImage}, {setRectangle, Rectangle{0, 0, 2, 2}}, run},
         "lacks"},

        {{{setSlot, 128}, growSlot}, "no such slot"},
        {{{setRegister, -1}, growSlot}, "too large"},
        {oneRegister + Steps{broadcast}, "no such register"},
        {{makeSeries}, "no such register"},
        {oneRegister + Steps{{writeRegister, ConstantRegister{{}, 0, UINT_MAX}}}, "no such register"},
        {oneRegister + Steps{{selectRegisters, RegisterRequest{8, 2, 0, UINT_MAX}}, readRegisters}, "no such register"},
        {{{selectRegisters, RegisterRequest{3, 100'000, 0, 0}}, readRegisters}, "no such register"},
        {{{selectRegisters, RegisterRequest{0, 1, 0, 0}}, readRegisters}, "no such register"},

        {{{setImage, 16}}, "no such image"},
        {{{describeInput, ImageDescription{2, 2, 32, 0, 16}}}, "not sound"},
        {{{describeInput, ImageDescription{3, 2, 32, 4, 16}}}, "not sound"},
        {{{describeOutput, ImageDescription{1, 1u << 16, 1u << 16, 4, 16}}}, "not sound"},
        {{{loadInput, word}}, "not been described"},
        {{{describeInput, kImage}, {loadInput, word}}, "wrong size"},
        {{readOutput}, "not been described"},
        {Steps{addKernel, {setKernel, 1}} + ready + Steps{run}, "not been described"},
        {ready + Steps{{setRectangle, Rectangle{0, 0, 3, 2}}, run}, "leaves the image"},
        {ready + Steps{{setRectangle, Rectangle{NAN, 0, 2, 2}}, run}, "leaves the image: the region from (nan, 0)"},
        {ready + Steps{{setRunCount, 0}, run}, "run count"},
        {Steps{{setFlags, WGFShaderCompiler::OPT_INLINE_OUTPUT_FLOAT4}} + kEmptyKernel +
             Steps{{describeOutput, ImageDescription{2, 2, 8, 1, 4}}, {setRectangle, Rectangle{0, 0, 2, 2}}, run},
         "not four floats"},
        {Steps{{setFlags, WGFShaderCompiler::OPT_INLINE_TEXEL_FETCH}} + ready +
             Steps{{describeInput, ImageDescription{2, 2, 16, 2, 8}}, {setRectangle, Rectangle{0, 0, 2, 2}}, run},
         "not three or four floats"},
    };
    for (const auto& [steps, reason] : kCases) {
        testing::internal::CaptureStderr();
        // The addKernel appended below waits for an answer, so an engine that ended at an earlier
        // step is noticed before play() returns.
        JEXHost_CPU host({ENGINE_PROGRAM});
        // A compile that fails is answered, and the rest end the engine, which says why.
        const std::string thrown = internalErrorOf([&] { play(host, steps + Steps{addKernel}); });
        // Closed before the capture is read, so that what the engine writes as it ends is in it.
        host.Close();
        EXPECT_THAT(thrown + testing::internal::GetCapturedStderr(), HasSubstr(reason));
    }
}

// As the JIT's throws become in the host's process, and the engine goes on to the next kernel.
TEST(EngineProtocol, ACompileBeyondTheJITIsRefusedAndTheEngineServesOn) {
    // The conditions derive from the pixel's input, so the branches may differ between pixels. All
    // levels are opened before the first is closed.
    const auto nested = [](int depth) {
        return sm4test::assemble("mov r0, v0;" + repeated("if_nz r0.x; iadd r0.y, r0.y, 1;", depth) +
                                 repeated("endif;", depth) + "mov o0, r0");
    };
    // 129 and 1001 are each one past a limit. 1001 exceeds 128 as well, yet the limit on nesting
    // as such is the one reported. The last list closes an if with endloop, which counts as a
    // fault and not as a limit.
    const struct {
        SM4Program program;
        std::string thrown;
    } kCases[] = {
        {nested(129), "Branches and loops that differ between pixels are nested more than 128 deep for the JIT"},
        {nested(1001), "Branches and loops are nested too deeply for the JIT: branches may nest 1000 deep"},
        {sm4test::assemble("if_nz r0.x; endloop"), "do not nest properly: a fault of the compiler"},
    };
    testing::internal::CaptureStdout();
    JEXHost_CPU host({ENGINE_PROGRAM});
    for (const auto& [records, thrown] : kCases) {
        // Stays in place if nothing is thrown, and then matches none of the expected texts.
        std::string refusal = "(no refusal)";
        try {
            play(host, program(records));
        } catch (const BeyondLimitException& exception) {
            refusal = exception.what();
        } catch (const InternalException& exception) {
            refusal = std::string("(a fault) ") + exception.what();
        }
        EXPECT_THAT(refusal, HasSubstr(thrown));
        // The case whose expected text speaks of a fault must arrive as an InternalException; the
        // two limits must arrive as BeyondLimitException and carry no source position.
        const bool bFault = thrown.find("fault") != std::string::npos;
        EXPECT_EQ(refusal.starts_with("(a fault) "), bFault) << refusal;
        if (!bFault) {
            EXPECT_THAT(refusal, testing::Not(HasSubstr(".cpp:")));
        }
    }
    play(host, kEmptyKernel + Steps{{describeOutput, kImage}, {setRectangle, Rectangle{0, 0, 2, 2}}, run});
    EXPECT_TRUE(host.WaitForEngine());
    testing::internal::GetCapturedStdout();
    EXPECT_NE(host.pEngine(), nullptr);
}

TEST(EngineProtocol, AnImageThatWasNeverSentSamplesAsBlack) {
    JEXHost_CPU host({ENGINE_PROGRAM});
    testing::internal::CaptureStdout();
    // Nothing is loaded for t5, so the sample is 0 and each channel becomes 0 + 1.5. The addition
    // tells a sampled black from an output that was left at zero.
    play(host, program(sm4test::assemble("sample_l r0, v0, t5, s0, 0; add o0, r0, 1.5; emit")) +
                   Steps{{describeOutput, kImage}, {setRectangle, Rectangle{0, 0, 2, 2}}, run});
    EXPECT_TRUE(host.WaitForEngine());
    testing::internal::GetCapturedStdout();
    std::array<float, 16> expected;
    expected.fill(1.5f);
    EXPECT_EQ((host.requestValue<std::array<float, 16>>(readOutput)), expected);
}

TEST(EngineProtocol, AHeaderCannotAnnounceMoreThanItsModeCarries) {
    // 113 is one more than fits inline, and ~0ul is far more than the mapping holds. The header is
    // written straight to the pipe, because send() derives the mode and size from a real payload.
    for (const Header& header :
         {Header{loadInput, TransferMode::inlined, 113}, Header{loadInput, TransferMode::mapped, ~0ul}}) {
        JEXHost_CPU host({ENGINE_PROGRAM});
        EXPECT_TRUE(host.WritePipe(bytesOf(header)));
        EXPECT_FALSE(host.WaitForEngine());
    }
}

}  // namespace
}  // namespace Tarn::Test
