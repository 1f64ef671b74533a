/*
 * Compiles short assembled programs and checks the compiler's outward behaviour: how declarations
 * are laid out, which programs are refused and with which exception, what a failed compile leaves
 * behind, where memory comes from and what gets dumped. Text goes through assemble() into records,
 * which some tests patch by hand before a ShaderCompiler turns them into code in a CCodeContainer.
 * Results are compared with fixed values or with the interpreter, often once for each mode in
 * kEveryShape. The counters of CountingHooks are static, so its instances must not overlap.
 */
#include <gmock/gmock.h>
#include <xmmintrin.h>

#include <filesystem>
#include <fstream>

#include "JexShaderCompiler/runtime/RuntimeContext.h"
#include "JexShaderCompiler/sm4/SM4Text.h"
#include "JexShaderCompiler/support/MathRoutines.h"
#include "JexShaderCompiler/support/MemoryHooks.h"
#include "jit_front/Fixture.h"

namespace sm4test {
namespace {

TEST(Driver, ArraysFollowTheTemporariesInOrder) {
    // The highest temporary is r3, so registers 0 to 3 are temporaries and the arrays start at 4.
    // They are laid out by number, not by order of declaration: x0[3] takes 4 to 6, the undeclared
    // x1 is the empty range at 7, and x2[5] takes 7 to 11.
    const SM4Program program = assemble("dcl_indexable_temp x2[5]; dcl_indexable_temp x0[3]; mov r3, 0");
    std::span<const SM4Instruction> body = program;
    // The span is passed by reference and advanced past the declarations, which is why only the
    // mov is left in it below.
    const Declarations declarations = readDeclarations(body);
    EXPECT_THAT(declarations.arrays,
                testing::ElementsAre(RegisterRange{4, 7}, RegisterRange{7, 7}, RegisterRange{7, 12}));
    EXPECT_EQ(body.size(), 1u);

    CCodeContainer container;
    ShaderCompiler compiler(CompileMode::scalar, &mathRoutineTable(), nullptr);
    compiler.compile(container, program);
    // The sizes end with an extra zero entry after the last declared array.
    EXPECT_THAT(compiler.getIndexableTempSizes(), testing::ElementsAre(3, 0, 5, 0));
}

TEST(Driver, RefusesWhatItCannotCompile) {
    // These are well formed but exceed a limit or use an operand in a way that has no translation.
    // Temporaries and arrays share one register budget: r0 and x0[8192] need 8193 registers, one
    // more than the 8192 that the Limits tests compile. With x0[4294967295] the same sum is 2^32,
    // which a 32-bit total would wrap to 0.
    const char* const unsupported[] = {
        "dcl_resource t16, 3",
        "dcl_indexable_temp x4096[1]",
        "dcl_indexable_temp x0[8192]; mov r0, 0",
        "dcl_indexable_temp x0[4294967295]; mov r0, 0",
        "sample_l o0, v0, t16, s0, 0",
        "DERIV_RTX r0, v0",
        "mov r0, o0",
        "mov v0, r0",
        "mov o0, cb0[v0.x]",
        "call L1",
        "call L1; ret; label L1; emit",
    };
    // Structural errors have their own exception type. In the last one the continue sits in a
    // switch that no loop surrounds, so it has nothing to continue.
    const char* const unbalanced[] = {
        "endif",
        "if_nz r0.x",
        "loop; if_z r0.x; endloop; endif",
        "break",
        "case 1",
        "if_z r0.x; else; else; endif",
        "switch r0.x; case 1; continue; endswitch",
    };
    // The register holds the rounding and flush modes as well as the sticky exception flags. A
    // compile that throws must leave all of them as the host had them.
    const unsigned floatingPointMode = _mm_getcsr();
    for (const CompileMode mode : kEveryShape) {
        for (const char* text : unsupported) {
            // The matcher needs a callable, since it makes the call itself and then compares the
            // thrown ErrorCode by value.
            EXPECT_THAT([&] { CompiledProgram(assemble(text), mode); }, testing::Throws<ErrorCode>(kErrorUnsupported))
                << text;
        }
        for (const char* text : unbalanced)
            EXPECT_THROW(CompiledProgram(assemble(text), mode), EUnbalancedConstructs) << text;
    }
    EXPECT_EQ(_mm_getcsr(), floatingPointMode);
}

TEST(Driver, GivesTheSameCodeAfterAFailedCompile) {
    const SM4Program program = assemble("icb 1, 2, 3, 4; if_nz v0.x; sincos o0, o1, icb[r0.x]; endif");
    // Each call uses a new container, so whatever differs between two results comes from the
    // compiler's own state. Size and array count stand in for the code, whose bytes are not
    // compared.
    const auto codeFrom = [&](ShaderCompiler& compiler) {
        CCodeContainer container;
        compiler.compile(container, program);
        return std::pair(container.getCodeSize(), compiler.getIndexableTempArrayCount());
    };
    ShaderCompiler fresh(CompileMode::preferSOA, &mathRoutineTable(), nullptr);
    ShaderCompiler used(CompileMode::preferSOA, &mathRoutineTable(), nullptr);
    CCodeContainer container;
    // The refused read of o0 comes inside an open loop and after x3 was declared, so the compile
    // stops with both a construct and arrays pending. Anything kept from them would show in the
    // next compile.
    EXPECT_THROW(used.compile(container, assemble("dcl_indexable_temp x3[2]; loop; mov r0, o0; endloop")), ErrorCode);
    EXPECT_EQ(container.getEntryPoint(), nullptr);
    EXPECT_EQ(codeFrom(used), codeFrom(fresh));
}

/// Records from a peer can name registers that the data block has no room for; none of them may be compiled.
TEST(Driver, RefusesAnOperandThatWouldReachOutsideTheDataBlock) {
    // The assembled mov is record 1, as another record comes before it. Its source becomes an
    // input with two indices, the vertex first and the register second, and the representation of
    // the vertex index is then overwritten.
    const auto withInput = [](SM4ProgramType type, SM4IndexRepresentation vertex, uint32_t number) {
        SM4Program program = assemble("mov o0, v0");
        SM4Operand& input = program[1].operands[1];
        input = sourceOperand2D(SM4OperandType::input, number, 0);
        input.representations[0] = vertex;
        return std::pair(program, type);
    };
    using enum SM4IndexRepresentation;
    // Pixel and vertex programs may not index an input by vertex at all, not even with vertex 0. A
    // geometry program may, but the vertex must be the immediate 0: neither vertex 1 nor a
    // relative index is accepted.
    const std::pair<SM4Program, SM4ProgramType> kCases[] = {
        withInput(SM4ProgramType::pixel, immediate32, 0),
        withInput(SM4ProgramType::vertex, immediate32, 0),
        withInput(SM4ProgramType::geometry, immediate32, 1),
        withInput(SM4ProgramType::geometry, relative, 0),
        {{SM4Instruction(SM4Opcode::dcl_output, {destinationOperand(SM4OperandType::output, 1023)}),
          SM4Instruction(SM4Opcode::dcl_output, {destinationOperand(SM4OperandType::output, 1024)})},
         SM4ProgramType::pixel},
    };
    for (const CompileMode mode : kEveryShape) {
        // One compiler takes all the cases in turn, so each refusal after the first also follows a
        // failed compile.
        ShaderCompiler compiler(mode, &mathRoutineTable(), nullptr);
        for (const auto& [program, type] : kCases) {
            CCodeContainer container;
            EXPECT_THAT([&] { compiler.compile(container, program, type); },
                        testing::Throws<ErrorCode>(kErrorUnsupported))
                << formatSM4Instruction(program.back());
            // As a counterpart, an input with a single index compiles in the same mode and agrees
            // with the interpreter.
            EXPECT_TRUE(matchesInterpreter(assemble("mov o0, v0.yxwz"), somePixels(), mode));
        }
    }
}

/// A compile that fails in the declarations must not answer with those of the program before.
TEST(Driver, ForgetsThePreviousDeclarationsWhenACompileStarts) {
    ShaderCompiler compiler(CompileMode::scalar, &mathRoutineTable(), nullptr);
    CCodeContainer container;
    compiler.compile(container, assemble("dcl_indexable_temp x1[5]; mov x1[2], 1.0; mov r6, 0"));
    ASSERT_EQ(compiler.getTempCount(), 7u);
    // The failure comes at t16, after x0[3] was already read. The queries must then give neither
    // the 7 temporaries and x1 of the first program nor the 3 registers of x0, but the empty
    // state.
    EXPECT_THROW(compiler.compile(container, assemble("dcl_indexable_temp x0[3]; dcl_resource t16, 3")), ErrorCode);
    EXPECT_EQ(compiler.getTempCount(), 0u);
    EXPECT_THAT(compiler.getIndexableTempSizes(), testing::ElementsAre(0));
}

/// Counts the blocks that go through the plain hooks, and fails from the allocation that `failAt` names on.
struct CountingHooks {
    static inline long allocations = 0;
    static inline long frees = 0;
    // Counts from zero, and a negative value turns failing off. The constructor does not touch it;
    // the destructor resets it for the next test.
    static inline long failAt = -1;

    CountingHooks() {
        // The counters are reset before the hooks go in, and the destructor leaves them alone so
        // that they can still be read after the object is gone.
        allocations = frees = 0;
        setMemoryHooks(allocate, release);
    }
    ~CountingHooks() {
        installCoreMemoryHooks();
        failAt = -1;
    }

    static void* allocate(size_t size) {
        // A refused request is not counted, so once the limit is reached every later request fails
        // too, including a retry.
        if (failAt >= 0 && allocations >= failAt) return nullptr;
        ++allocations;
        return std::malloc(size);
    }
    static void release(void* block) {
        // Freeing null is legal and matches no allocation, so it is left out to keep the two
        // counts comparable.
        frees += block != nullptr;
        std::free(block);
    }
};

TEST(Driver, ThePlainAllocationsOfACompileGoThroughTheHostsHooks) {
    // Gives the allocations made during the call, not the blocks still live, so a temporary that
    // is freed inside the work still counts.
    const auto allocationsOf = [](const auto& work) {
        const long before = CountingHooks::allocations;
        work();
        return CountingHooks::allocations - before;
    };
    const char* const text = "dcl_indexable_temp x0[2]; mov r0, v0; mov x0[r0.y], r0.x; mov o0, x0[1]";
    const uint32_t words[] = {1, 2, 3, 4};
    for (const CompileMode mode : kEveryShape) {
        long compileAllocations = 0;
        {
            // Declared first and so destroyed last: the program, compiler and container must
            // release their blocks while these hooks are still installed, or the frees would not
            // add up.
            const CountingHooks hooks;
            const SM4Program program = assemble(text);
            ShaderCompiler compiler(mode, &mathRoutineTable(), nullptr);
            CCodeContainer container;
            EXPECT_EQ(allocationsOf([&] { const auto record = SM4Instruction::immediateConstantBuffer(words); }), 1);
            EXPECT_EQ(allocationsOf([&] { compiler.getCodeWriter().setModuleName("tests::hooked"); }), 1);
            // The tables of the blocks' DAGs.
            compileAllocations = allocationsOf([&] { compiler.compile(container, program); });
            EXPECT_GT(compileAllocations, 2);
        }
        // Checked after the scope has closed, when each object in it has returned its memory.
        EXPECT_EQ(CountingHooks::frees, CountingHooks::allocations);

        // Each allocation of the compile gets its turn to be the first that fails, and each must
        // surface as the same out-of-memory error.
        for (long failAt = 0; failAt < compileAllocations; ++failAt) {
            // Here the program comes before the hooks, so it is allocated and freed under the ones
            // that were installed earlier and does not use up the count.
            const SM4Program program = assemble(text);
            const CountingHooks hooks;
            ShaderCompiler compiler(mode, &mathRoutineTable(), nullptr);
            // Set only after the compiler has been constructed, so that the failure falls inside
            // compile(), where the exception is expected.
            CountingHooks::failAt = failAt;
            CCodeContainer container;
            EXPECT_THAT([&] { compiler.compile(container, program); }, testing::Throws<ErrorCode>(kErrorOutOfMemory))
                << "allocation " << failAt;
        }
    }
}

TEST(Driver, OperandsMeanTheSameInEveryShape) {
    // The elements are all different, so a read from the wrong place shows: x0[1] becomes (11, 21,
    // 31, 41) and x1[1] becomes 91. With r0 = v0, r0.x runs from 0 to 3 over the pixels, which
    // takes the last one just past x0[3], while r0.w is 4294967295 in the first.
    const std::string arrays = "dcl_indexable_temp x0[3]; dcl_indexable_temp x1[2]; mov r0, v0;" +
                               repeated("mov x0[#], l(1#, 2#, 3#, 4#);", 3) + repeated("mov x1[#], 9#;", 2);
    const std::string programs[] = {
        "mov o0, l(1, 2, 3, 4); icb 1, 2, 3, 4",
        "mov r1.y, v0.y; mov r0, v0; switch r0.x; case 1; mov o0, 1; break; default; mov o0, 2; case 2; mov o1, 3; "
        "endswitch",
        // Out of range, an array reads as zero and is not written.
        arrays + "mov o0, x0[r0.x]; mov o1, x0[r0.w]; mov o2, x0[3]; mov o3, x1[2]",
        arrays + "mov x0[r0.x + 1], 7; mov x1[r0.w].yz, 8; mov x0[3], 6; mov o0, x0[0]; mov o1, x0[2]; mov o2, x1[0]",
        arrays + "mov r1.x, x0[0].x; mov x0[r0.y].x, 5; mov r1.y, x0[0].x; mov o0.xy, r1",
        "dcl_indexable_temp x0[5000]; dcl_indexable_temp x1[4]; mov r0, v0;" + repeated("mov x1[#], 1#;", 4) +
            "mov x1[r0.y], 3; mov o0, x1[r0.x]",
        // So does a constant buffer, however late its index turns out to be constant.
        "dcl_constantBuffer cb0[4]; mov r0, l(100, 3, 5000); mov o0, cb0[r0.x]; mov o1, cb0[r0.y]; mov o2, cb0[r0.z]; "
        "mov o3, cb0[4]",
        // The middle sample is dead, and the other two share the result register.
        "sample_l r0, v1, t0, s0, 0; sample_l r1, v2, t1, s0, 0; sample_l r2, v0, t2, s0, 0; iadd o0, r2, r0.wzyx",
    };
    for (const std::string& text : programs) {
        // Without folding, an index that is known at compile time goes through the run-time bounds
        // check instead, and both ways must agree.
        for (const OptionFlags flags : {kPlainOptions, kPlainOptions & ~OPT_CONSTANT_FOLDING}) {
            expectRightInEveryShape(text, flags);
        }
    }
}

TEST(Driver, ImmediatesAreSwizzled) {
    SM4Program program = assemble("iadd o0, l(1, 2, 3, 4), l(10, 20, 30, 40)");
    // Operand 0 is the destination, so 1 and 2 are the immediates. The first is reversed to (4, 3,
    // 2, 1) and the second becomes 30 in all lanes, which gives (34, 33, 32, 31).
    program[1].operands[1] = program[1].operands[1].swizzled({3, 2, 1, 0});
    program[1].operands[2] = program[1].operands[2].selected(2);
    for (const CompileMode mode : kEveryShape) {
        FourPixels pixels = somePixels();
        CompiledProgram(program, mode).run(pixels);
        EXPECT_EQ(pixels[0].outputs[0], (Register{34, 33, 32, 31}));
    }
}

TEST(Driver, ARelativeOutputStaysInsideTheDeclaredRange) {
    SM4Program program = assemble("mov r0, v0; mov o[r0.x], 5");
    program.insert(program.begin(),
                   SM4Instruction(SM4Opcode::dcl_output, {destinationOperand(SM4OperandType::output, 1)}));
    for (const CompileMode mode : kEveryShape) {
        FourPixels pixels = somePixels();
        CompiledProgram(program, mode).run(pixels);
        for (size_t p = 0; p < 4; ++p) {
            // Pixel p writes o[p]. Declaring output 1 makes the range 0 to 1, so pixels 0 and 1
            // write their 5 and the writes of pixels 2 and 3 are dropped.
            for (size_t i = 0; i < 4; ++i) EXPECT_EQ(pixels[p].outputs[i][0], i == p && i < 2 ? 5u : 0u);
        }
    }
}

TEST(Driver, AGeometryProgramReadsVerticesAndCallsBackInOrder) {
    SM4Program program = assemble("mov r0, v0; mov o[r0.x + 1], v1; mov o0, v0; EMITTHENCUT; cut; emit");
    // Records 2 and 3 are the second and third mov. The first now reads register 1 of vertex 0,
    // and the other reads the primitive id in place of v0.
    program[2].operands[1] = sourceOperand2D(SM4OperandType::input, 0, 1);
    program[3].operands[1] = SM4Operand{.type = SM4OperandType::inputPrimitiveId}.selected(0);

    for (const CompileMode mode : {CompileMode::scalar, CompileMode::packed}) {
        CCodeContainer code;
        // The compiler is a temporary that is gone before the code runs, so the container alone
        // has to keep the code alive.
        ShaderCompiler(mode, nullptr, nullptr).compile(code, program, SM4ProgramType::geometry);

        // Output 35 wraps round to 3.
        JEXRuntimeContext context(false, {2, 32, 0, 0});
        *context.scalarInputRegister(0) = {{34, 9}};
        *context.scalarInputRegister(1) = {{5, 6, 7, 8}};
        JEXScalarRuntimeData& data = context.scalarData();
        data.m_registers[kJEXPrimitiveIdRegister] = {{77}};

        struct Callbacks {
            // Each callback appends a decimal digit, 1 for emit and 2 for cut, which records the
            // order as well as the number of calls. EMITTHENCUT, cut and emit give 1, 12, 122 and
            // finally 1221.
            static JEX_CALL void emit(JEXRowCursor* log) noexcept { log->m_x = 10 * log->m_x + 1; }
            static JEX_CALL void cut(JEXRowCursor* log, JEXSOARegister*) noexcept { log->m_x = 10 * log->m_x + 2; }
        };
        JEXRowCursor log;
        data.setRowFunctions(&log, Callbacks::emit, Callbacks::cut);
        code.getEntryPoint()(&data);
        EXPECT_EQ(*context.scalarOutputRegister(3), (JEXScalarRegister{{5, 6, 7, 8}}));
        EXPECT_EQ(*context.scalarOutputRegister(0), JEXVector::broadcast(77));
        EXPECT_EQ(log.m_x, 1221);
    }
}

TEST(Driver, DumpsTheRecordsAsGivenUnderTheNumberOfTheCompile) {
    JEXCompileOptions options{.dumpProgram = 1};
    std::snprintf(options.dumpDirectory, sizeof options.dumpDirectory, "%s/dump-XXXXXX", testing::TempDir().c_str());
    // The call replaces the X's in place, so the options then name the directory that exists. This
    // must happen before the compile writes to it.
    ASSERT_TRUE(mkdtemp(options.dumpDirectory));

    CCodeContainer code;
    ShaderCompiler compiler(CompileMode::preferSOA, nullptr, &options);
    compiler.compile(code, assemble("if_nz r0.x; endif"));

    char name[32];
    std::snprintf(name, sizeof name, "shader_%05u.psa", compiler.getCodeWriter().getCompileNumber());
    std::string text;
    // With a null character as the delimiter, one getline reads the whole file, line ends
    // included.
    std::getline(std::ifstream(std::filesystem::path(options.dumpDirectory) / name), text, '\0');
    EXPECT_EQ(text, "//SOA\nps_4_0\n\tdcl_temps 1\n\tif_nz r0.x\n\tendif\n");
    std::filesystem::remove_all(options.dumpDirectory);
}

}  // namespace
}  // namespace sm4test
