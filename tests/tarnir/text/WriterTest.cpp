/*
 * Compares the writer's output with fixed text: first a whole module built by hand, so that the
 * reader has no part in it, then one line under different optional flags. Number text is checked
 * on chosen values and on random bit patterns, which must survive printing and parsing. The last
 * test covers two states that end in an error, a link to a block that is gone and a context
 * without frames.
 */
#include <bit>
#include <cmath>
#include <random>

#include "common/NumberText.h"
#include "tarnir/Listings.h"
#include "tarnir/build/InstructionBuilder.h"
#include "tarnir/model/types/Range.h"
#include "tarnir/text/SerializationContext.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

using Builder = InstructionBuilder;

ModulePtr handBuiltModule() {
    const ModulePtr pModule = Module::create("demo");
    const ValuePtr pOne = ConstantAtomicValue::createIntConstant(1, pModule);
    const auto pTable =
        VariableValue::createGlobal("table", 1, ArrayType::create(getFloatType(), 4), VariableValue::Read, pModule);
    pModule->addGlobal(pTable);
    // The function is created before its blocks and gets its body last, because the blocks and the
    // call that f makes to itself need the function object.
    const FunctionPtr f = Function::create("f", getFloatType(), {getFloatType(), getBoolType()},
                                           TarnVector<TarnString>{"a", "b"}, pModule, false);
    const ValuePtr a = f->arguments()[0];
    const ValuePtr b = f->arguments()[1];

    const auto pEntry = BasicBlock::create("entry", f);
    const auto pSlot = Builder::createAlloc(getFloatType(), "x", pEntry);
    Builder::createStore(Builder::createLoadArrayElement(pTable, pOne, "e", pEntry), pSlot, pEntry);
    const auto pTest = BasicBlock::create("test", f);
    // As the last operation of the test block, c becomes the condition of the branch in the
    // listing.
    Builder::createUnary(Instruction::Not, getBoolType(), b, "c", pTest);
    const auto pThen = BasicBlock::create("yes", f);
    Builder::createStoreArrayElement(Builder::createFunctionCall(f, {a, b}, pThen), pTable, pOne, pThen);
    const auto pExit = BasicBlock::create("exit", f);
    const auto pResult =
        Builder::createSelection(b, Builder::createLoad(pSlot, "_LD_x", pExit),
                                 ConstantAtomicValue::createFloatConstant(-0.25f, pModule), "r", pExit);
    Builder::createUnary(Instruction::Return, getVoidType(), pResult, "r", pExit);

    // No jump or branch is built by hand. performControlFlowSolidification derives them, with the
    // inlets and outlets, from the block tree, so the body must be set before it runs.
    const auto pBody = MultiBlock::create(f);
    pBody->addSubordinateBlock(pEntry);
    // Without an else block, a false c goes straight to exit, which is why exit lists inlets(test,
    // yes).
    pBody->addSubordinateBlock(IfBlock::create(f, pTest, pThen, nullptr));
    pBody->addSubordinateBlock(pExit);
    pBody->propagateParentBlockPointers(nullptr);
    f->setBody(pBody);
    pModule->performControlFlowSolidification();
    return pModule;
}

TEST(IRWriter, ListsAHandBuiltModule) {
    EXPECT_EQ(printed(*handBuiltModule()), R"(MODULE: demo

TRANSFORMATIONS:
    SCF

GLOBALS:
    [4 x float] table;

FUNCTIONS:

float f(float a,
        bool b)
body
    basic_block entry outlets(test)
        x = alloc type(float) : float*
        e%A = loadArrayElement table, const(int, 1) : float
        store e%A, x : void
        jump block(test) : void
    end_basic_block
    if test inlets(entry) outlets(yes, exit)
        c = not b : bool
        branch c, block(yes), block(exit) : void
    then
        basic_block yes inlets(test) outlets(exit)
            _RVf%A = call function(f), a, b : float
            storeArrayElement _RVf%A, table, const(int, 1) : void
            jump block(exit) : void
        end_basic_block
    end_if
    basic_block exit inlets(test, yes)
        _LD_x = load x : float
        r = select b, _LD_x, const(float, -0.25) : float
        ret r : void
    end_basic_block
end_body

)");
}

TEST(IRWriter, OptionalPartsOfALine) {
    using enum SerializationContext::SerializationFlag;
    const OneBlock ir;
    const auto pValue = Builder::createUnary(Instruction::Negate, getInt2Type(), ir.valueOf("int-2"), "x", ir.pBlock);
    // Both operands of y are x, so x has two uses and y is listed twice among its users. Uses are
    // counted after y exists, or they would miss it.
    Builder::createBinary(Instruction::Add, getInt2Type(), pValue, pValue, "y", ir.pBlock);
    // The second range has equal bounds and so prints as [7], not as [7 ... 7].
    pValue->setRange(
        VectorRange::createConstrainedRange({AtomicRange::createIntRange(-1, 2), AtomicRange::createIntRange(7, 7)}));
    ir.pModule->calculateUses();

    const std::pair<SerializationContext::SerializationFlag, const char*> cases[] = {
        {ShowUnresolved, "x = neg unresolved(v) : int-2\n"},
        {ShowScopes, "f::x = neg f::v : int-2\n"},
        {ShowUseCounts, "x = neg v : int-2 uses(2)\n"},
        {ShowUsers, "x = neg v : int-2 usedBy(y, y)\n"},
        {ShowRanges, "x = neg v : int-2 range(int-2, range(int, [-1 ... 2]), range(int, [7]), )\n"},
    };
    // A new context for each case keeps one flag from showing in the next line.
    for (const auto& [flag, line] : cases) {
        const SerializationContextPtr pContext = SerializationContext::create();
        pContext->setFlag(flag, true);
        std::ostringstream out;
        pValue->serialize(out, pContext);
        EXPECT_EQ(out.str(), line);
    }
}

TEST(IRWriter, FloatsAreTheShortestTextThatReadsBackTheSame) {
    const std::pair<float, const char*> cases[] = {{100, "100"},
                                                   {0.1f, "0.1"},
                                                   {4e-7f, "4e-07"},
                                                   {-0.0f, "-0"},
                                                   {1.2345678f, "1.2345678"},
                                                   {1.0f / 3, "0.33333334"},
                                                   {1e10f, "1e+10"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(Utils::prepareFloatForPrinting(value), text);

    // The fixed seed gives the same values in each run, so a failure can be repeated. Raw bit
    // patterns spread over the whole range of exponents, which values drawn from an interval would
    // not.
    std::mt19937 random(20261228);
    for (int i = 0; i < 100'000; ++i) {
        const auto bits = static_cast<uint32_t>(random());
        const float value = std::bit_cast<float>(bits);
        // The text of a NaN does not carry its payload, so its bits need not come back.
        if (std::isnan(value)) continue;
        const std::optional<float> back = parseNumber<float>(Utils::prepareFloatForPrinting(value));
        // Bits are compared because 0 == -0 holds and would hide a lost sign.
        ASSERT_TRUE(back && std::bit_cast<uint32_t>(*back) == bits) << std::hex << bits;
    }
}

TEST(IRWriter, DeadLinksAndFramelessContextsThrow) {
    const OneBlock ir;
    // The temporary pointer is the new block's last owner, so the block is gone once the statement
    // ends and the outlet leads nowhere when the module is printed.
    ir.pBlock->addOutlet(BasicBlock::create("gone", ir.pFunction));
    EXPECT_EQ(internalErrorOf([&] { printed(*ir.pModule); }), "pLinkedBlock");

    const SerializationContextPtr pContext = SerializationContext::create();
    // A new context holds one frame, so a single pop leaves none to indent.
    pContext->popFrame();
    EXPECT_EQ(internalErrorOf([&] { pContext->adjustIndent(1); }), "!frames_.empty()");
}

}  // namespace
}  // namespace Tarn::DazedIdarodar::ir
