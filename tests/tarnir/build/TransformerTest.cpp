/*
 * Runs a small transformer over listings to check where injected instructions land and that a
 * failed run leaves nothing behind in the transformer. transform calls transformBasicBlock for a
 * block, and what was gathered in the prologue ends up at the front of the entry block.
 */
#include "tarnir/build/Transformer.h"

#include "tarnir/Listings.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

/// Adds an instruction to the prologue, one after each block's first operation and one before its control flow.
class Marker : public Transformer {
public:
    Marker() : Transformer("MARK") {}

private:
    void transformBasicBlock(const BasicBlockPtr& pBlock) override {
        // Held by its own pointer, so it still names the original first operation after the
        // injections below. The block must not be empty.
        const ValuePtr pFirst = pBlock->operations().front();
        EXPECT_EQ(findBasicBlockForValue(pFirst), pBlock);
        entryPrologue_.push_back(make("front", Instruction::Nowhere, {}));
        injectAfterValue(make("after", Instruction::Assign, {pFirst}), pFirst, pBlock);
        injectBeforeControlFlow(make("before", Instruction::Nowhere, {}), pBlock);
    }

    InstructionPtr make(const char* name, Instruction::Opcode opcode, const ValueVector& operands) {
        // Neither a version nor a unique suffix is requested, so the names print as given.
        return createInstruction(opcode, function_->generateIdentifier(name, false, false), getRegionType(), operands);
    }
};

TEST(Transformer, PlacesInstructionsAndForgetsAFailedRun) {
    Marker marker;
    const ModulePtr pBad = readListing(listingWithBody(basic("b", "x = nowhere : region  ret : void")));
    EXPECT_EQ(internalErrorOf([&] { marker.transform(pBad); }), "Block did not end with a control flow operation");
    // A count of one shows that the transformer has let go of the module although its run was cut
    // short. The same marker is then used again.
    EXPECT_EQ(pBad.use_count(), 1);

    const ModulePtr pModule = readListing(listingWithBody(basic(
        "b inlets(b) outlets(b)", "x = nowhere : region  y = nowhere : region  break : void  jump block(b) : void")));
    // The control flow starts at the break, not at the jump after it, so "before" must land ahead
    // of both.
    marker.transform(pModule);
    EXPECT_EQ(printed(*entryOf(pModule)), R"(basic_block b inlets(b) outlets(b)
    front = nowhere : region
    x = nowhere : region
    after = assign x : region
    y = nowhere : region
    before = nowhere : region
    break : void
    jump block(b) : void
end_basic_block
)");
    EXPECT_EQ(pModule->transformationProfile(), "MARK");
    // Index 1 is x, now behind "front"; its one use is the injected assign.
    EXPECT_EQ(entryOf(pModule)->operations()[1]->numUses(), 1u);
}

TEST(Transformer, RefusesAFunctionWithoutBlocks) {
    const OneBlock ir;
    ir.pFunction->setBody(nullptr);
    EXPECT_EQ(internalErrorOf([&] { Marker().transform(ir.pModule); }), "!basicBlocks_.empty()");
}

}  // namespace
}  // namespace Tarn::DazedIdarodar::ir
