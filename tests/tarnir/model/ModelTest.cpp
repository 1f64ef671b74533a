/*
 * Tests the model itself: naming, opcode tables, use counts, value replacement, ownership, lookups
 * and the checks on malformed parts. Several tests read the same listing, a loop whose phi refers
 * to a value defined after it, because that makes references circular and exercises counting,
 * swapping and freeing at once. Others build blocks by hand, where the size or the nesting matters
 * more than the text.
 */
#include "tarnir/Listings.h"
#include "tarnir/build/InstructionBuilder.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

TEST(IRScope, SuffixesAndVersions) {
    Scope scope("s");
    // A unique draw adds "%" and letters to the root, a versioned one adds "-" and a number.
    const auto draw = [&](const char* root, bool versioned, bool unique) {
        return printed(scope.generateIdentifier(root, versioned, unique));
    };
    EXPECT_EQ(draw("x", false, true), "s::x%A");
    EXPECT_EQ(draw("x", true, false), "s::x-0") << "a root that was first drawn unique can be versioned";
    // With both requested the unique suffix comes first, and the version is then counted for the
    // new root "x%B", which starts at 0 although x has already been versioned.
    EXPECT_EQ(draw("x", true, true), "s::x%B-0");
    EXPECT_EQ(draw("x%B", false, false), "s::x%B");
    EXPECT_EQ(draw("x%B", true, false), "s::x%B-1") << "a plain request leaves the counter alone";
    // A and B are taken, so these eight draws use up C to J. The letters act as the ten digits A
    // to J, so the next draw, number 10 counted from 0, is written "BA".
    for (int i = 2; i < 10; ++i) draw("x", false, true);
    EXPECT_EQ(draw("x", false, true), "s::x%BA");
    // Clearing resets the unique suffixes and the versions alike.
    scope.clear();
    EXPECT_EQ(draw("x", true, true), "s::x%A-0");
}

TEST(IRInstruction, OpcodeNumbersMnemonicsAndClasses) {
    // The round trip also fails if two opcodes share a mnemonic, since a lookup can return just
    // one of them.
    for (std::size_t i = 0; i < Instruction::kOpcodeCount; ++i) {
        const auto opcode = static_cast<Instruction::Opcode>(i);
        EXPECT_EQ(Instruction::lookupOpcode(Instruction::lookupMnemonic(opcode)), opcode);
    }
    // Fixed numbers catch a shift of the whole table, which the round trip above would not notice.
    EXPECT_EQ(Instruction::lookupOpcode("matrixMul"), 76);
    EXPECT_EQ(Instruction::lookupOpcode("ret"), 100);
    EXPECT_FALSE(Instruction::isOpcodeMnemonic("smoothstep"));
    EXPECT_EQ(internalErrorOf([] { Instruction::lookupMnemonic(Instruction::Opcode(103)); }), "Opcode not in table");
}

// The uses that later tests count: a-0 in the phi and the add, x-0 twice in the clamp, x-1 in the
// phi, the constant in the add, and g-0 in the clamp and in the return of h. The phi and the clamp
// refer to each other.
const std::string kLoopWithPhi = listingOf(
    "float f(float a-0) body" + basic("entry outlets(loop)", "jump block(loop) : void") +
        basic("loop inlets(entry, loop) outlets(loop)",
              "x-0 = phi edge(a-0, entry), edge(x-1, loop) : float "
              "x-1 = clamp x-0, g-0, x-0 : float  y-0 = add a-0, const(float, 1) : float  jump block(loop) : void") +
        "end_body  float h() body" + basic("entry", "ret g-0 : void") + "end_body",
    "float g-0;");

TEST(IRModule, RecountingIsExactHoweverOftenItRuns) {
    const ModulePtr pModule = readListing(kLoopWithPhi);
    const FunctionPtr pFunction = pModule->findFunction("f");
    const ValueVector& loop = pFunction->finalBlock()->operations();
    for (int i = 0; i < 4; ++i) {
        // The first two rounds recount the module, the last two f alone. Recounting f must replace
        // its own use of g and keep the one from h, so the count stays at 2.
        i < 2 ? pModule->calculateUses() : pFunction->calculateUses();
        EXPECT_EQ(pModule->lookupGlobal("g")->numUses(), 2u);
        EXPECT_EQ(pFunction->arguments()[0]->numUses(), 2u);
        // A use is counted for each operand, not for each user: one clamp names x-0 twice.
        EXPECT_EQ(loop[0]->numUses(), 2u);
        EXPECT_EQ(loop[1]->numUses(), 1u);
        EXPECT_EQ(as<Instruction>(loop[2])->operand(1)->numUses(), 1u);
    }
}

// A function's uses are dropped from the middle of a list that thousands of functions share, so the gap is filled
// from the end rather than by shifting everything behind it.
TEST(IRValue, DroppedUsesLeaveTheirPlaceToTheLastOnes) {
    const ModulePtr pModule = readListing(kLoopWithPhi);
    const FunctionPtr pFunction = pModule->findFunction("f");
    // A copy, so that adding users does not alter the block. It holds the loop's four operations
    // at 0 to 3, followed by the jump of entry at 4 and the return of h at 5.
    ValueVector users = pFunction->finalBlock()->operations();
    users.push_back(pFunction->body()->firstBasicBlock()->operations().front());
    users.push_back(pModule->findFunction("h")->body()->firstBasicBlock()->operations().front());
    const ValuePtr pGlobal = pModule->lookupGlobal("g");
    const auto usersOfGlobal = [&] {
        ValueVector found;
        for (const WeakPtr<Value>& pUse : pGlobal->uses()) found.push_back(pUse.lock());
        return found;
    };
    // Starts from an empty list, so that positions match the indices in users. These need not
    // really refer to g.
    pGlobal->clearUses();
    for (const ValuePtr& pUser : users) pGlobal->addUse(pUser);

    // The arguments are a first position and a count. Positions 1 and 2 go, and the last two uses,
    // 4 and 5, fill the gap while 3 stays where it is.
    pGlobal->dropUses(1, 2);
    EXPECT_EQ(usersOfGlobal(), (ValueVector{users[0], users[4], users[5], users[3]}));
    // With fewer uses behind than dropped, those behind close up.
    pGlobal->dropUses(0, 3);
    EXPECT_EQ(usersOfGlobal(), (ValueVector{users[3]}));
}

TEST(IRModule, SwappingReplacesEveryReference) {
    const ModulePtr pModule = readListing(kLoopWithPhi);
    const ValueVector& loop = pModule->findFunction("f")->finalBlock()->operations();
    // x-0 is both the first and the last operand of the clamp, and a single swap must replace
    // both.
    loop[1]->swapReferencedValue(as<Instruction>(loop[1])->operand(0), loop[2]);
    EXPECT_EQ(printed(*loop[1]), "x-1 = clamp y-0, g-0, y-0 : float\n");
    // A phi keeps its values in edges. The value on the edge from loop changes, while the block of
    // that edge and the other edge stay as they are.
    loop[0]->swapReferencedValue(loop[1], loop[2]);
    EXPECT_EQ(printed(*loop[0]), "f::x-0 = phi edge(f::a-0, entry), edge(f::y-0, loop)      : float\n");
}

TEST(IRModule, DroppingAModuleWithALoopPhiFreesEverything) {
    ModulePtr pModule = readListing(kLoopWithPhi);
    // Fills the use lists first, so that the references from values back to their users are there
    // when the module is dropped.
    pModule->calculateUses();
    // Weak pointers observe without owning. The shared pointers taken in the loop below end with
    // it, which leaves pModule as the last owner held by the test.
    std::vector<WeakPtr<void>> objects{pModule, pModule->globals()[0]};
    for (const FunctionPtr& pFunction : pModule->functions()) {
        objects.insert(objects.end(), {pFunction, pFunction->body()});
        BasicBlockVector blocks;
        pFunction->calculateBasicBlockVector(blocks);
        for (const BasicBlockPtr& pBlock : blocks) {
            objects.emplace_back(pBlock);
            objects.insert(objects.end(), pBlock->beginOperations(), pBlock->endOperations());
        }
    }
    pModule.reset();
    // An object that survives means that some cycle still owns its members. The message gives its
    // index in the list.
    for (const auto& pObject : objects) EXPECT_TRUE(pObject.expired()) << &pObject - objects.data();
}

TEST(IRModule, LongChainsNeedNoStack) {
    // Each block adds the previous value to itself, so blocks and values form a chain of this
    // length. Code that recursed once per link would risk exhausting the stack, be it in
    // solidification, in listing the blocks or in destroying ir when the test ends.
    constexpr std::size_t kLength = 100'000;
    const OneBlock ir;
    const MultiBlockPtr pBody = MultiBlock::create(ir.pFunction);
    ValuePtr pValue = ir.pArgument;
    BasicBlockPtr pLast;
    for (std::size_t i = 0; i < kLength; ++i) {
        pLast = BasicBlock::create("b", ir.pFunction);
        pValue = InstructionBuilder::createBinary(Instruction::Add, pValue->type(), pValue, pValue, "x", pLast);
        pBody->addSubordinateBlock(pLast);
    }
    // The function must end in a return, so it goes into the last block, which is why pLast
    // outlives the loop.
    InstructionBuilder::createUnary(Instruction::Return, getVoidType(), pValue, "r", pLast);
    ir.pFunction->setBody(pBody);
    // Done once the tree is complete. Null says that the body has no parent.
    pBody->propagateParentBlockPointers(nullptr);
    ir.pModule->performControlFlowSolidification();

    BasicBlockVector blocks;
    ir.pFunction->calculateBasicBlockVector(blocks);
    EXPECT_EQ(blocks.size(), kLength);
}

TEST(IRMultiBlock, EndsInTheBasicBlockThatEndsItsLastBlock) {
    const OneBlock ir;
    const auto basic = [&] { return BasicBlock::create("b", ir.pFunction); };
    const BasicBlockPtr pFinal = basic();
    const BlockPtr pSelection = SelectionBlock::create(ir.pFunction, basic(), basic(), basic(), pFinal);
    // Either branch can end an if, so there is no single final block and the answer is null.
    const BlockPtr pIf = IfBlock::create(ir.pFunction, basic(), basic(), nullptr);
    const auto sequenceOf = [&](const TarnVector<BlockPtr>& blocks) {
        const MultiBlockPtr pSequence = MultiBlock::create(ir.pFunction);
        // Appending flattens a sequence, so one that stands inside another is put in place.
        for (const BlockPtr& pBlock : blocks)
            pSequence->addSubordinateBlock(isa<MultiBlock>(pBlock) ? basic() : pBlock);
        // Replaces the placeholder with the nested sequence itself. This is done for the last
        // position alone, so a sequence given earlier in the list would remain a plain basic
        // block.
        if (!blocks.empty() && isa<MultiBlock>(blocks.back())) *std::prev(pSequence->endBlocks()) = blocks.back();
        return pSequence;
    };

    // The search goes down through nested sequences: the sixth case passes two of them before it
    // reaches pFinal. An if at the end gives null at any depth shown, as does an empty sequence.
    const std::pair<MultiBlockPtr, BasicBlockPtr> cases[] = {
        {sequenceOf({}), nullptr},
        {sequenceOf({pIf, pFinal}), pFinal},
        {sequenceOf({basic(), pSelection}), pFinal},
        {sequenceOf({pSelection, pIf}), nullptr},
        {sequenceOf({basic(), sequenceOf({basic(), pSelection})}), pFinal},
        {sequenceOf({pSelection, sequenceOf({basic(), sequenceOf({pIf, pFinal})})}), pFinal},
        {sequenceOf({pSelection, sequenceOf({basic(), pIf})}), nullptr},
    };
    for (const auto& [pSequence, pExpected] : cases)
        EXPECT_EQ(pSequence->finalBasicBlockInFinalBlock(), pExpected) << &pSequence - &cases[0].first;
}

TEST(IRModule, MarksAreClearedEverywhereAndCopiesStartFresh) {
    const ModulePtr pModule = readListing(kLoopWithPhi);
    pModule->calculateUses();
    const ValuePtr pGlobal = pModule->lookupGlobal("g");
    const auto pPhi = asShared<PhiFunction>(pModule->findFunction("f")->finalBlock()->operations().front());
    pGlobal->setMark(true);
    pPhi->setMark(true);

    // Uses and a mark are set on the original beforehand, so the checks show that the copy takes
    // over the edges but neither of those.
    const PhiFunction copy = *pPhi;
    EXPECT_EQ(copy.edges(), pPhi->edges());
    EXPECT_EQ(copy.numUses(), 0u);
    EXPECT_FALSE(copy.isMarked());

    // One call must reach the globals as well as the values inside functions.
    pModule->clearValueMarks();
    EXPECT_FALSE(pGlobal->isMarked() || pPhi->isMarked());
}

TEST(IRModule, LookUps) {
    const ModulePtr pModule = readListing(listingWithBody(basic("b", "x-0 = nowhere : region  y-0 = nowhere : region"),
                                                          "image-4 _imgdst; int* n-0; image-1 _im;"));
    // _imgdst is declared first and is an image too, yet it is passed over as an input.
    EXPECT_EQ(pModule->firstInputImage()->id().name(), "_im");
    // The name is built from the root, without the version of n-0.
    EXPECT_EQ(pModule->lookupGlobal("n")->loadedNameOfMutableVariable(), "_LD_n");
    EXPECT_EQ(printed(*pModule->lookupGlobal("n")->loadedTypeOfMutableVariable()), "int");
    EXPECT_FALSE(pModule->findFunction("absent"));

    const BasicBlockPtr pBlock = entryOf(pModule);
    const auto second = pBlock->beginOperations() + 1;
    const Identifier y("elsewhere", "y");
    // The flag lets y match although its scope differs. The second argument is an exclusive limit:
    // with second as the limit, y itself is no longer searched, and a miss returns the end of the
    // block, not the limit.
    EXPECT_EQ(pBlock->findValue(y, pBlock->endOperations(), true), second);
    EXPECT_EQ(pBlock->findValue(y, pBlock->endOperations(), false), pBlock->endOperations());
    EXPECT_EQ(pBlock->findValue(y, second, true), pBlock->endOperations());

    // The last argument puts the new function ahead of those already in the module.
    const FunctionPtr pFirst = Function::create("first", getVoidType(), {}, TarnVector<TarnString>(), pModule, true);
    EXPECT_EQ(pModule->functions().front(), pFirst);
}

TEST(IRModule, MalformedPartsAreRefused) {
    const OneBlock ir;
    // The list of names holds one entry, so an empty list of types fails on the count and a list
    // with void gets as far as the type check.
    const auto function = [&](const TypeVector& types) {
        Function::create("g", getVoidType(), types, TarnVector<TarnString>{"a"}, ir.pModule, false);
    };
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[] { Module::create(""); }, "Utils::isGoodName(scopeName)"},
        {[&] { function({}); }, "Mismatched number of argument types and argument names"},
        {[&] { function({getVoidType()}); }, "Cannot have a void argument type"},
        {[&] { VariableValue::createGlobal("g", 0, getIntType(), VariableValue::ReadWrite, ir.pModule); },
         "pVarType->isPointer()"},
        {[&] { PhiFunction::create("x", getIntType(), BasicBlockPtr()); }, "pBlock"},
        {[&] { ir.pBlock->addOperation(ir.pArgument); },
         "dynamic_pointer_cast<Instruction>(pOperation) || dynamic_pointer_cast<PhiFunction>(pOperation)"},
        {[&] { LoopBlock::create(LoopBlock::TestLast, ir.pFunction, ir.pBlock, nullptr, ir.pBlock); },
         "!pIterationBlock"},
        {[&] { IfBlock::create(ir.pFunction, ir.pBlock, ir.pBlock, nullptr)->basicBlockAfterBlock(nullptr); },
         "Indicated block not part of IfBlock"},
    };
    for (const auto& [action, text] : cases) EXPECT_EQ(internalErrorOf(action), text);
    // A refused function must not stay registered, so the module still has f alone.
    EXPECT_EQ(ir.pModule->functions().size(), 1u);
}

}  // namespace
}  // namespace Tarn::DazedIdarodar::ir
