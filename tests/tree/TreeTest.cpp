/*
 * Builds one tree that covers the node classes and sends it through the dump, cloning, traversal
 * and the casts. The expected texts and logs depend on the exact shape, depths and locations of
 * that tree, so a change to it has to be carried into each of them.
 */
#include <gmock/gmock.h>

#include <sstream>

#include "parser/tree/SyntaxTreeBuilder.h"
#include "parser/tree/Traverser.h"
#include "parser/tree/TreeDump.h"
#include "support/Kernels.h"

namespace Tarn::DazedIdarodar {
namespace {

/// A tree with a node of every class: `do { if (c) ; else return -f(x + 1.5); } while (c);`
TIntermNodePtr everyKindOfNode() {
    Diagnostics diagnostics;
    SyntaxTreeBuilder builder(diagnostics);
    // Each call makes a new node, so the loop and the selection do not share their condition.
    const auto c = [&] { return builder.addSymbol(1, "c", TType(EbtBool, EvqGlobalParameter), {2, 7}); };
    const auto pSum = builder.addBinaryMath(EOpAdd, builder.addSymbol(2, "x", TType(EbtFloat), {2, 12}),
                                            builder.addConstant(constUnion(1.5f), {2, 12}), {2, 12});
    // The five-digit line is wider than the column the dump pads to and shows that it is printed
    // in full.
    const auto pCall = builder.setAggregateOperator(pSum, EOpFunctionCall, {2, 12345});
    pCall->setName("f(f1;");
    // The dump does not show this flag or the qualifier list; the clone test reads them back.
    pCall->setUserDefined();
    pCall->getQualifierList() = {EvqIn};
    // The negation gets no location and takes that of its operand, which is why the dump shows it
    // at 12345.
    const auto pReturn = builder.addBranch(EOpReturn, builder.addUnaryMath(EOpNegative, pCall, {}), {2, 9});
    return builder.addLoop(builder.addSelection(c(), {nullptr, pReturn}, {2, 8}), c(), nullptr, false, {});
}

TEST(TreeDump, ShowsLocationDepthAndType) {
    // A line of 0 prints as `?`. The condition is printed before the body although this loop tests
    // it last.
    EXPECT_EQ(syntaxTreeText(everyKindOfNode()), R"(0:?   Loop with condition not tested first
0:?     Loop Condition
2:   7  'c' (global parameter bool)
0:?     Loop Body
2:   8  Test condition and select (void)
2:   8    Condition
2:   7    'c' (global parameter bool)
2:   8    true case is null
2:   8    false case
2:   9    Branch: Return with expression
2:12345      Negate value (float)
2:12345        Function Call: f(f1; (float)
2:  12          add (float)
2:  12            'x' (float)
2:  12            1.5 (const float)
)");
}

TEST(TreeDump, ReportsOperatorsThatTheNodeCannotCarry) {
    const auto pRoot = TIntermAggregate::create(EOpAdd);
    const auto pUnset = TIntermConstantUnion::create(createConstUnionArray(1), TType(EbtFloat));
    // The binary node has no operands, and the constant's only value was never set; the dump has
    // to get past both.
    pRoot->getSequence() = {TIntermBinary::create(EOpSin), TIntermUnary::create(EOpMin, TType(EbtInt), pUnset)};

    std::ostringstream out;
    Diagnostics diagnostics;
    writeSyntaxTree(pRoot, out, diagnostics);
    // The binary node prints a placeholder and reports nothing. The aggregate and the unary node
    // leave the name blank and report it. The unset constant ends the text after its indentation,
    // without a line break.
    EXPECT_EQ(out.str(), "0:?    (float)\n0:?     <unknown op> (float)\n0:?      (int)\n0:?       ");
    EXPECT_THAT(Tarn::Test::errorsOf(diagnostics),
                testing::ElementsAre("0: Bad aggregation op", "0: Bad unary op", "0: Unknown constant"));
}

TEST(TreeClone, SharesNoNodeAndKeepsAllButLocations) {
    const TIntermNodePtr pTree = everyKindOfNode();
    const TIntermNodePtr pCopy = pTree->clone();

    TarnSet<const TIntermNode*> originals;
    forEachNode<TIntermNode>(*pTree, [&](TIntermNode& node) {
        originals.insert(&node);
        // Clearing the original's locations after the cloning makes the two dumps equal only if
        // the copy came without locations.
        node.setSourceLoc({});
    });
    // `pTree` is still alive here, so no address in the set can have been reused by a copied node.
    forEachNode<TIntermNode>(*pCopy, [&](TIntermNode& node) { EXPECT_FALSE(originals.contains(node.pThis().get())); });
    EXPECT_EQ(syntaxTreeText(pCopy), syntaxTreeText(pTree));
    forEachNode<TIntermAggregate>(*pCopy, [](const TIntermAggregate& call) {
        EXPECT_TRUE(call.isUserDefined());
        EXPECT_THAT(call.getQualifierList(), testing::ElementsAre(EvqIn));
    });
}

/// Notes symbols, constants and binary nodes with their depths.
struct Recorder : TIntermTraverser {
    std::string log;
    bool bEnterBinary = true;

    // The callbacks receive only the base pointer, so they may be installed in nothing but a
    // Recorder, or this cast is invalid. An entry is the text, the depth and a space, such as "x6
    // ".
    static Recorder& note(TIntermTraverser* pTraverser, std::string_view text) {
        auto& self = static_cast<Recorder&>(*pTraverser);
        self.log.append(text).append(std::to_string(self.depth)).append(" ");
        return self;
    }

    Recorder() {
        visitSymbol = [](const TIntermSymbolPtr& pNode, TIntermTraverser* p) { note(p, pNode->getName()); };
        visitConstantUnion = [](const TIntermConstantUnionPtr&, TIntermTraverser* p) { note(p, "#"); };
        visitBinary = [](bool bPreVisit, const TIntermBinaryPtr&, TIntermTraverser* p) {
            return note(p, bPreVisit ? "(" : ")").bEnterBinary;
        };
    }
};

// The addition lies at depth 5: loop 0, selection 1, branch 2, negation 3, call 4. In the third
// case the pre-visit returns false, which skips both the operands and the post-visit. In the
// fourth there is no pre-visit, so the same false does not keep the traverser out.
TEST(Traverser, FollowsItsSwitches) {
    const struct {
        bool preVisit, postVisit, rightToLeft, bEnterBinary;
        const char* log;
    } kCases[] = {
        {true, false, false, true, "c1 c2 (5 x6 #6 "},
        {true, true, true, true, "(5 #6 x6 )5 c2 c1 "},
        {true, true, false, false, "c1 c2 (5 "},
        {false, true, false, false, "c1 c2 x6 #6 )5 "},
    };
    for (const auto& [preVisit, postVisit, rightToLeft, bEnterBinary, log] : kCases) {
        Recorder recorder;
        recorder.preVisit = preVisit;
        recorder.postVisit = postVisit;
        recorder.rightToLeft = rightToLeft;
        recorder.bEnterBinary = bEnterBinary;
        everyKindOfNode()->traverse(&recorder);
        EXPECT_EQ(recorder.log, log);
        // The depth must be balanced again even when a node's children were skipped.
        EXPECT_EQ(recorder.depth, 0);
    }
}

TEST(Traverser, DescendsIntoAChildThatThePreVisitPutInPlace) {
    Recorder recorder;
    // This replaces the logging callback, so no parentheses appear. The log shows y6 where the
    // constant stood, so the right operand is read only after the pre-visit.
    recorder.visitBinary = [](bool, const TIntermBinaryPtr& pNode, TIntermTraverser*) {
        pNode->setRight(TIntermSymbol::create(3, "y", TType(EbtFloat)));
        return true;
    };
    everyKindOfNode()->traverse(&recorder);
    EXPECT_EQ(recorder.log, "c1 c2 x6 y6 ");
}

TEST(NodeCasts, AcceptOnlyTheirClasses) {
    const TIntermNodePtr pLoop = everyKindOfNode();
    EXPECT_EQ(castNodeToLoop(pLoop), pLoop);
    EXPECT_FALSE(castNodeToTyped(pLoop));
    EXPECT_FALSE(castNodeToBinary(TIntermNodePtr()));

    // A selection has a type but is not an operator, so it tells the two casts apart.
    const TIntermNodePtr pIf = castNodeToLoop(pLoop)->getBody();
    EXPECT_EQ(castNodeToTyped(pIf), pIf);
    EXPECT_FALSE(pIf->as<TIntermOperator>());
}

}  // namespace
}  // namespace Tarn::DazedIdarodar
