/*
 * Checks how solidification turns a tree of structured blocks into basic blocks joined by jumps
 * and branches. Small helpers compose the tree as listing text, which is read into a module and
 * solidified; graphOf then flattens the result to a string that can be compared whole. Further
 * tests cover the order in which blocks are listed, the question of what follows a part of a
 * block, and trees that must be refused.
 */
#include "tarnir/Listings.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

// Block trees as text. Basic blocks have one-letter names; every tree stands between an entry A and a final block Z.

using Text = std::string;

Text test(const Text& name) {
    // The boolean stands last in the block because the last operation supplies the condition; a
    // region in that place is refused in the last test.
    return basic(name, "c = assign const(bool, true) : bool");
}

Text ifThen(const Text& condition, const Text& onTrue, const Text& onFalse = "") {
    // The spaces around keywords come from basic and the other helpers, so a bare word passed as a
    // part would run into its neighbour. Without onFalse the else is left out entirely, and a
    // false condition leads to whatever follows the if.
    return " if" + condition + "then" + onTrue + (onFalse.empty() ? "" : "else" + onFalse) + "end_if ";
}

Text selection(const Text& condition, const Text& onTrue, const Text& onFalse, const Text& finalName) {
    // finalName is a bare name, not a block made by basic. The final block ends in a boolean, so
    // that the selection can itself serve as a condition.
    return " selection" + condition + "select_on_true" + onTrue + "select_on_false" + onFalse + "selection_complete " +
           finalName + " c = assign c : bool end_selection ";
}

Text whileLoop(const Text& condition, const Text& body) {
    return " while" + condition + "body" + body + " end_while ";
}

Text forLoop(const Text& condition, const Text& body, const Text& step) {
    return " for" + condition + "body" + body + " iteration" + step + "end_for ";
}

Text doLoop(const Text& body, const Text& condition) {
    return " do" + body + " while" + condition + "end_do ";
}

Text inFunction(const Text& tree) {
    // A gives the tree a predecessor. Z supplies the return that a function must end in, and it is
    // where early returns lead.
    return listingWithBody(basic("A") + tree + basic("Z", "ret : void"));
}

Text namesOf(const BasicBlock::Links& links) {
    Text names;
    // Links are weak and are dereferenced unchecked, so the module must be kept alive by the
    // caller.
    for (const auto& pLink : links) names += pLink.lock()->name();
    return names;
}

/// "inlets:name:outlets" for each basic block, in the order of the tree.
Text graphOf(const BlockPtr& pBlock) {
    if (const BasicBlock* pBasic = as<BasicBlock>(pBlock)) {
        Text targets;
        // Targets are read from the operands of the last operation. A branch's condition is not a
        // BasicBlockValue and is skipped, and a ret contributes no target.
        for (const ValuePtr& pOperand : as<Instruction>(pBasic->finalOperation())->operands()) {
            if (const auto* pTarget = as<BasicBlockValue>(pOperand)) targets += pTarget->targetBlock()->name();
        }
        // The block's recorded outlets must agree with these targets, order included, so the graph
        // text needs to show one of the two.
        EXPECT_EQ(targets, namesOf(pBasic->outlets())) << "the jump or branch of " << pBasic->name();
        return namesOf(pBasic->inlets()) + ':' + Text(pBasic->name()) + ':' + targets + ' ';
    }
    Text graph;
    // A child can be null, and then adds nothing.
    for (const BlockPtr& pChild : pBlock->children()) graph += pChild ? graphOf(pChild) : "";
    return graph;
}

const Text kBreak = "break : void";
const Text kContinue = "continue : void";

TEST(Solidification, GivesTheExactGraphAndReadsBack) {
    // In ":A:t A:t:xZ t:x:Z tx:Z: " block t is entered from A and branches to x when true, else to
    // Z. An early return also goes on to Z, as r does in "t:r:Z". In the last case l breaks out of
    // the do loop, so nothing enters the test t; t still keeps its branch and still counts as an
    // inlet of u and Z.
    const std::pair<Text, Text> cases[] = {
        {ifThen(test("t"), basic("x")), ":A:t A:t:xZ t:x:Z tx:Z: "},
        {ifThen(test("t"), basic("x"), basic("y")), ":A:t A:t:xy t:x:Z t:y:Z xy:Z: "},
        {ifThen(basic("p") + test("t"), basic("x") + basic("y")), ":A:p A:p:t p:t:xZ t:x:y x:y:Z ty:Z: "},
        {ifThen(test("t"), basic("r", "ret : void")) + basic("n", "interiorReturn : void"),
         ":A:t A:t:rn t:r:Z t:n:Z rn:Z: "},
        {whileLoop(test("t"), basic("b")), ":A:t Ab:t:bZ t:b:t t:Z: "},
        {whileLoop(test("t"), ""), ":A:t At:t:tZ t:Z: "},
        {forLoop(test("t"), basic("b"), basic("i")), ":A:t Ai:t:bZ t:b:i b:i:t t:Z: "},
        {forLoop(test("t"), "", basic("i")), ":A:t Ai:t:iZ t:i:t t:Z: "},
        {doLoop(basic("b"), test("t")), ":A:b b:t:bZ At:b:t t:Z: "},
        {selection(test("t"), basic("x"), basic("y"), "f"), ":A:t A:t:xy t:x:f t:y:f xy:f:Z f:Z: "},
        // A selection as a test gets a branch, not a jump, also at the end of a sequence.
        {ifThen(selection(test("t"), basic("x"), basic("y"), "f"), basic("b")),
         ":A:t A:t:xy t:x:f t:y:f xy:f:bZ f:b:Z fb:Z: "},
        {selection(basic("p") + selection(test("t"), basic("x"), basic("y"), "f"), basic("u"), basic("v"), "g"),
         ":A:p A:p:t p:t:xy t:x:f t:y:f xy:f:uv f:u:g f:v:g uv:g:Z g:Z: "},
        // A continue skips neither the step of a for loop nor the test of a do loop.
        {forLoop(test("t"), ifThen(test("u"), basic("c", kContinue)) + basic("b"), basic("i")),
         ":A:t Ai:t:uZ t:u:cb u:c:i u:b:i cb:i:t t:Z: "},
        {doLoop(basic("c", kContinue), test("t")), ":A:c c:t:cZ At:c:t t:Z: "},
        // Break and continue belong to the innermost loop.
        {doLoop(whileLoop(test("u"), ifThen(test("v"), basic("k", kBreak), basic("c", kContinue))) + basic("l", kBreak),
                test("t")),
         ":A:u :t:uZ Atc:u:vl u:v:kc v:k:l v:c:u uk:l:Z tl:Z: "},
    };
    for (const auto& [tree, graph] : cases) {
        SCOPED_TRACE(tree);
        const ModulePtr pModule = readListing(inFunction(tree));
        const Text before = printed(*pModule);
        // Reading the printed text and printing it again must reproduce it before solidification,
        // so that a later mismatch points to the added jumps and links.
        EXPECT_EQ(printed(*readListing(before)), before);

        pModule->performControlFlowSolidification();
        EXPECT_EQ(graphOf(pModule->functions()[0]->body()), graph);
        EXPECT_EQ(pModule->transformationProfile(), "SCF");

        // The copy is not solidified itself; its graph comes from the text alone, which must
        // therefore carry inlets, outlets and targets.
        const ModulePtr pCopy = readListing(printed(*pModule));
        EXPECT_EQ(printed(*pCopy), printed(*pModule));
        EXPECT_EQ(graphOf(pCopy->functions()[0]->body()), graph);
    }
}

TEST(Solidification, BlocksAreListedDepthFirst) {
    const ModulePtr pModule =
        readListing(inFunction(whileLoop(test("t"), ifThen(test("u"), basic("k", kBreak), basic("b")))));
    pModule->performControlFlowSolidification();
    BasicBlockVector blocks;
    pModule->functions()[0]->calculateBasicBlockVector(blocks);
    // The walk follows outlets, not the tree. From A it goes to t, u and k, whose break leads to
    // Z; then it returns to u for b. In tree order b would come before Z.
    EXPECT_EQ(namesOf({blocks.begin(), blocks.end()}), "AtukZb");
}

TEST(Solidification, ABlockKnowsWhatFollowsEachOfItsParts) {
    const ModulePtr pModule = readListing(inFunction(
        forLoop(test("t"), ifThen(test("u"), selection(test("v"), basic("x"), basic("y"), "f")), basic("i"))));
    const BlockPtr pBody = pModule->functions()[0]->body();
    const BlockPtr pLoop = pBody->children()[1];
    const BlockPtr pIf = pLoop->children()[1];
    const BlockPtr pSelection = pIf->children()[1];
    const auto after = [](const BlockPtr& pOwner, std::size_t firstPart) {
        Text names;
        // firstPart skips leading parts, and "-" stands for a part that nothing follows.
        for (const BlockPtr& pPart : pOwner->children().subspan(firstPart)) {
            const BasicBlockPtr pNext = pOwner->basicBlockAfterBlock(pPart);
            names += pNext ? pNext->name() : "-";
        }
        return names;
    };
    // A is followed by the loop's test t, the loop by Z, and Z by nothing.
    EXPECT_EQ(after(pBody, 0), "tZ-");
    // In a for loop the test is followed by the body's first block u, the body by the step i, and
    // the step by the test again.
    EXPECT_EQ(after(pLoop, 0), "uit");
    // The condition v is skipped. Both x and y lead to f; what follows f lies outside the
    // selection and the if around it, so the answer is the loop's step i.
    EXPECT_EQ(after(pSelection, 1), "ffi");
}

TEST(Solidification, RefusesTreesThatLeadNowhere) {
    // The fourth tree returns early but ends in a loop, which leaves the return without a final
    // block to go to. The first two both lack a return, yet differ in message: a lone block and
    // the last of several are reported differently.
    const std::pair<Text, const char*> cases[] = {
        {listingWithBody(basic("a")), "Return was expected but not seen in BasicBlock"},
        {listingWithBody(basic("a") + basic("b")), "Terminal BasicBlock found but no return instruction present"},
        {listingWithBody(ifThen(test("t"), basic("x"))), "An IfBlock cannot be the top level block to a function"},
        {listingWithBody(basic("r", "ret : void") + whileLoop(test("t"), "")),
         "In order to return early, the function must end in a BasicBlock"},
        {inFunction(basic("k", kBreak)), "Break or continue must be contained within a loop construction"},
        {inFunction(ifThen(basic("t", "r = nowhere : region"), basic("x"))), "pTestValue->type()->isAtomicBool()"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(internalErrorOf([&] { readListing(c.first)->performControlFlowSolidification(); }), c.second);
    }
}

}  // namespace
}  // namespace Tarn::DazedIdarodar::ir
