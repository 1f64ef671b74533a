// A program of its own, because it replaces the global allocator.

#include <cstdlib>
#include <new>

#include "JexShaderCompiler/support/MathRoutines.h"
#include "jit_front/Fixture.h"

namespace {

/// The allocation that finds this at zero fails. None does while it is negative.
long allocationsBeforeFailure = -1;
// Each allocation let through adds one and each non-null delete takes one off, so equal values
// before and after a compile mean that it kept no block.
long liveAllocations = 0;

}  // namespace

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    // Set to 2, the countdown lets two allocations pass (2 to 1, 1 to 0), refuses the third and is
    // left at -1. One failure is injected per arming, and whatever is allocated while the
    // exception unwinds succeeds.
    if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0) return nullptr;
    ++liveAllocations;
    return std::malloc(size);
}

void* operator new(size_t size) {
    // Goes through the nothrow form, so both kinds of allocation share one countdown and one live
    // count.
    void* block = operator new(size, std::nothrow);
    return block ? block : throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* block) noexcept {
    liveAllocations -= block != nullptr;
    std::free(block);
}

void operator delete(void* block, size_t) noexcept {
    operator delete(block);
}

namespace sm4test {
namespace {

enum class Outcome { compiled, outOfMemory, otherException };

Outcome compileFailingAfter(long allocations, const SM4Program& program, CompileMode mode) {
    const JEXCompileOptions options{.flags = kPlainOptions | OPT_LOOP_INVARIANT_MOTION};
    CCodeContainer container;
    // Constructed before the countdown is armed, so nothing its constructor allocates can be the
    // allocation that fails.
    ShaderCompiler compiler(mode, &mathRoutineTable(), &options);
    Outcome outcome = Outcome::outOfMemory;
    allocationsBeforeFailure = allocations;
    try {
        compiler.compile(container, program);
        outcome = Outcome::compiled;
    } catch (ErrorCode code) {
        if (code != kErrorOutOfMemory) outcome = Outcome::otherException;
    } catch (const EListOutOfMemory&) {
    } catch (...) {
        outcome = Outcome::otherException;
    }
    // Disarms before the checks below, which may allocate themselves. A value still at zero or
    // above means the chosen allocation was never reached, so the compile must have succeeded; -1
    // means it was refused, and the compile must have thrown.
    const bool allGranted = std::exchange(allocationsBeforeFailure, -1) >= 0;
    EXPECT_EQ(outcome == Outcome::compiled, allGranted);
    EXPECT_EQ(container.getEntryPoint() != nullptr, allGranted);
    return outcome;
}

TEST(OutOfMemory, WhicheverAllocationFailsTheCompileSaysSoAndLeaksNothing) {
    const SM4Program program = assemble(
        "icb 1, 2, 3, 4; dcl_indexable_temp x0[2]; mov r0, v0;"
        "loop; breakc_z r0.x; call L0; if_nz r0.y; mov x0[r0.z].xy, icb[r0.x]; endif; iadd r0.x, r0.x, -1; endloop;"
        "mul o0, -r1, -x0[1]; ret; label L0; sincos r1, null, v1; ret");
    // The memory manager leaves a trace of itself behind, so it is made before anything is counted.
    const CCodeContainer holdsTheManager;
    for (const CompileMode mode : kEveryShape) {
        Outcome outcome = Outcome::outOfMemory;
        long allocations = 0;
        for (; outcome == Outcome::outOfMemory; ++allocations) {
            const long liveBefore = liveAllocations;
            outcome = compileFailingAfter(allocations, program, mode);
            ASSERT_EQ(liveAllocations, liveBefore) << "when allocation " << allocations << " fails";
        }
        // The loop's increment has already run once more by the time it ends, hence the minus one.
        EXPECT_EQ(outcome, Outcome::compiled) << "when allocation " << allocations - 1 << " fails";
        EXPECT_GT(allocations, 100);
    }
}

}  // namespace
}  // namespace sm4test
