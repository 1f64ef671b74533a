/*
 * Checks the memory that shaders run on: how sizes are described and filled in, how constants are
 * written and spread over lanes, how a runtime context is pointed at them, and how contexts are
 * lent and returned by a shared pool. The expected values show which old contents must survive a
 * change of size or a new loan, and which must be gone.
 */
#include <gmock/gmock.h>

#include <thread>

#include "JexShaderCompiler/runtime/ConstantContext.h"
#include "JexShaderCompiler/runtime/ContextPool.h"
#include "JexShaderCompiler/support/Errors.h"

namespace {

using D3D10ShaderInstruction::SM4OperandType;
using testing::ElementsAre;

TEST(ContextInfo, FillsInDefaultsAndIgnoresConstantBuffersWhenFitting) {
    EXPECT_TRUE(JEXContextInfo().isEmpty());
    // Minus one means "not given", while 0 is a size of its own, so this one is not empty.
    EXPECT_FALSE(JEXContextInfo(0, -1, 0, -1).isEmpty());
    EXPECT_EQ(JEXContextInfo(-1, 5, -1, 20).applyDefaults(), JEXContextInfo(16, 5, 128, 20));
    EXPECT_TRUE(JEXContextInfo(1, 1, 500, 10).fitsIn({1, 1, 0, 8192}));
}

TEST(ConstantContext, BroadcastsSeriesAndKeepsWhatDoesNotGrow) {
    JEXConstantContext constants(true, 2);
    constants.growSlot(1, 2);
    constants.writeInt(1, 0, {10, 20, 30, 40});
    constants.writeBool(1, 1, {true, false, true, true});
    constants.broadcastToSOA(1, 0);
    constants.makeSeries(1);
    // Asking for less than the slot has must change nothing, neither the series nor the second
    // register.
    constants.growSlot(1, 1);

    // Component 2 was broadcast as 30, and the series then added each lane's number.
    EXPECT_THAT(constants.SOASlotAddress(1)->components[2].lanes, ElementsAre(30, 31, 32, 33));
    EXPECT_THAT(constants.slotAddress(1)[1].lanes, ElementsAre(1, 0, 1, 1));
    // Both throwing calls go one past the end: the slot has registers 0 and 1, the context slots 0
    // and 1.
    EXPECT_THROW(constants.writeFloat(1, 2, {}), CAssertException);
    EXPECT_THROW(constants.growSlot(2, 1), CAssertException);
}

TEST(RuntimeContext, BindsNoMoreSlotsThanItHoldsAndForgetsEarlierOnes) {
    JEXRuntimeContext context(true, {0, 0, 0, 0});
    JEXConstantContext many(true, 200), few(true, 1);
    for (int slot = 0; slot < 200; ++slot) many.growSlot(slot, 3);
    const JEXSOARuntimeData& block = context.SOAData();

    context.BindConstantBuffers(&many);
    EXPECT_EQ(block.m_pConstantBuffers[127], many.SOASlotAddress(127));
    EXPECT_EQ(block.m_constantBufferSizes[127], JEXVector::broadcast(3));
    EXPECT_EQ(block.m_pOutputs, context.SOAOutputRegister(0));

    // The second binding has a single slot. Entry 127 must be cleared, or it would go on pointing
    // into the first set of constants.
    context.BindConstantBuffers(&few);
    EXPECT_EQ(block.m_pConstantBuffers[127], nullptr);
    EXPECT_EQ(block.m_constantBufferSizes[127], JEXVector{});
}

TEST(RuntimeContext, FindsOutputsAndArrays) {
    JEXRuntimeContext context(false, {1, 3, 0, 0});
    const int sizes[] = {4, 0, 7};
    uint64_t cookie = 0;
    const auto address = [&](SM4OperandType type, int index) {
        return context.GetRegisterAddress(cookie, type, index, 0, 1, 10, sizes);
    };
    EXPECT_EQ(address(SM4OperandType::output, 2), context.scalarData().m_pOutputs + 2);
    // Array 2 begins after the 10 temporaries and the arrays of 4 and 0 registers: 10 + 4 + 0 =
    // 14.
    EXPECT_EQ(address(SM4OperandType::indexableTemp, 2), &context.scalarData().m_registers[14]);
    EXPECT_EQ(address(SM4OperandType::temp, 0), nullptr);
}

TEST(ContextPool, ReusesContextsByModeAndOnlyGrowsThem) {
    // The pools outlive a test, so contexts left by an earlier one could otherwise be lent here.
    emptyRuntimeContextPools();
    EXPECT_EQ(takeRuntimeContext(true, {}), nullptr);

    // The handle is a temporary and returns the context at the end of the statement. The 77 marks
    // it, so that the later loans can tell whether they got the same one.
    takeRuntimeContext(true, {4, 1, 0, 10})->SOAData().m_registers[0].components[0].lanes[0] = 77;
    EXPECT_FALSE(takeRuntimeContext(false, {1, 1, 0, 10})->isSOA());
    EXPECT_EQ(takeRuntimeContext(true, {2, 1, 0, 10})->SOAData().m_registers[0].components[0].lanes[0], 77);
    // Sizes grow one by one: the first stays 4 though only 1 is asked for, the second rises from 1
    // to 9.
    EXPECT_EQ(takeRuntimeContext(true, {1, 9, 0, 10})->info(), JEXContextInfo(4, 9, 0, 8192));
}

TEST(ContextPool, NeverLendsOneContextTwice) {
    std::vector<std::jthread> threads;
    for (uint32_t id = 0; id < 4; ++id) {
        threads.emplace_back([id] {
            for (int round = 0; round < 500; ++round) {
                const JEXPooledContext pContext = takeRuntimeContext(false, {1, 1, 0, 1});
                *pContext->scalarOutputRegister(0) = JEXVector::broadcast(id);
                // Gives the other threads a chance to write while this one still holds its
                // context; a shared one would then show a foreign number.
                std::this_thread::yield();
                ASSERT_EQ(*pContext->scalarOutputRegister(0), JEXVector::broadcast(id));
            }
        });
    }
}

}  // namespace
