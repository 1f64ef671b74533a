/*
 * Reads listings into modules and checks them by printing them back, by looking at the objects
 * that names were bound to, and by the error text for bad input. kListing serves the first two
 * and, cut short at successive lengths, the truncation test. The helpers line and linked wrap a
 * few operations into a complete listing, so a bad case can hold little more than its mistake.
 * Names may be used before the text defines them, as in the call from f to the function after it.
 */
#include "support/Text.h"
#include "tarnir/Listings.h"
#include "tarnir/text/IRParser.h"
#include "tarnir/text/SerializationContext.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

using Test::repeated;

/// Every form of the format, and values named like its words.
const std::string kListing = R"(MODULE: everything

TRANSFORMATIONS:
    SCF INTOSSA OPT(DCE* {APR DCE*}*) PHIREMOVAL OPT({DCE}^3 DAE^2)

GLOBALS:
    float edge-0;
    float type;
    {int, [0 x float-2]}** uses-0;

FUNCTIONS:

float-4 f(float block,
          float function,
          float const-0)
body
    basic_block entry outlets(again)
        uses = add block, function : float
        ret = mix type, uses, const-0 : float
        store-0 = assign const(float-4, (inf, -inf, nan, -nan)) : float-4
        call = assign const(float-2-2, ((1, -0), (0.5, 3.4028235e+38))) : float-2-2
        jump = assign const(bool-2, (true, false)) : bool-2
        end_basic_block = assign const(int, -2147483648) : int
        _RVg_f1[3]_%A-0 = call function(g_f1[3]_) : float
        call function(f), _RVg_f1[3]_%A-0, ret, ret : void
        jump block(again) : void
    end_basic_block
    do
        while again inlets(entry)
            x-0 = phi edge(x-1, inner), edge(const(float, 2.5), entry), edge(edge-0, entry), edge(_deadValue, inner)      : float
            body = lt x-0, const-0 : bool
        body
            basic_block inner
                inlets = neg x-0 : float
                x-1 = neg inlets : float
            end_basic_block
        end_while
    while last
        end_do = not body : bool
    end_do
    for
        selection
            basic_block s
                phi = not body : bool
            end_basic_block
        select_on_true
            basic_block t
            end_basic_block
        select_on_false
            basic_block u
            end_basic_block
        selection_complete v
            iteration = not phi : bool
        end_selection
    iteration step
    end_for
    if w
        then = not body : bool
    then
        basic_block y
        end_basic_block
    else
        basic_block z
            ret store-0 : void
        end_basic_block
    end_if
end_body

float g_f1[3]_()
body
    basic_block entry
        ret edge-0 : void
    end_basic_block
end_body

)";

// Printing must give kListing back byte for byte, so its spacing, such as the padding before the
// phi's type, is part of the expectation and has to follow the writer when the format changes.
TEST(IRReader, ReadsBackEveryFormWithOrWithoutUseCounts) {
    const ModulePtr pModule = readListing(kListing);
    EXPECT_EQ(printed(*pModule), kListing);

    const SerializationContextPtr pContext = SerializationContext::create();
    pContext->setFlag(SerializationContext::ShowUseCounts, true);
    std::ostringstream counted;
    pModule->serialize(counted, pContext);
    // edge-0 is used twice, on an edge of the phi in f and in the return of the second function.
    // The uses(...) parts must not disturb the reader, so the counted text leads back to the plain
    // listing.
    EXPECT_NE(counted.str().find("float edge-0 uses(2);"), std::string::npos);
    EXPECT_EQ(printed(*readListing(counted.str())), kListing);
}

TEST(IRReader, BindsNamesToTheirObjects) {
    const ModulePtr pModule = readListing(kListing);
    const FunctionPtr pFunction = pModule->findFunction("f");
    // Index 6 is the first call in entry, after uses, ret, store-0, call, jump and end_basic_block
    // at 0 to 5. Its target is defined after f, so this checks a forward reference.
    const auto* pCall = as<Instruction>(entryOf(pModule)->operations()[6]);
    EXPECT_EQ(as<FunctionPointerValue>(pCall->operand(0))->targetFunction(), pModule->functions()[1]);

    // Child 0 of the body is entry and child 1 the do loop, whose own body is the while loop.
    const auto* pInnerLoop = as<LoopBlock>(as<LoopBlock>(pFunction->body()->children()[1])->bodyBlock());
    ASSERT_TRUE(pInnerLoop);
    const BasicBlockPtr pInner = pInnerLoop->bodyBlock()->firstBasicBlock();
    // The phi stands in the loop's test, ahead of the block that defines x-1, so edge 0 names a
    // value and a block that are read later. Edge 2 shows that the suffix of edge-0 is not part of
    // the global's name, and edge 3 that _deadValue is not looked up as an ordinary name.
    const auto& edges = as<PhiFunction>(pInnerLoop->continueTarget()->operations()[0])->edges();
    EXPECT_EQ(edges[0]->sourceValue(), pInner->finalOperation());
    EXPECT_EQ(edges[0]->sourceBlock(), pInner);
    EXPECT_EQ(edges[2]->sourceValue(), pModule->lookupGlobal("edge"));
    EXPECT_TRUE(isa<DeadValue>(edges[3]->sourceValue()));
}

// The loop body assigns a, so in the test it may mean the argument or the later value and stays an
// UnresolvedValue. Nothing assigns b, which binds straight to the argument object.
TEST(IRReader, AReassignedArgumentIsReadByName) {
    const ModulePtr pModule = readListing(listingOf("void f(float a, float b) body while t c = gt a, b : bool body" +
                                                    basic("l", "a = mul a, b : float") + "end_while end_body"));
    const auto* pTest = as<Instruction>(entryOf(pModule)->finalOperation());
    EXPECT_TRUE(isa<UnresolvedValue>(pTest->operand(0)));
    EXPECT_EQ(pTest->operand(1), pModule->functions()[0]->arguments()[1]);
}

TEST(IRReader, ATruncatedListingThrowsUnlessItEndsBetweenFunctions) {
    const std::size_t firstFunction = kListing.find("float-4 f(");
    // The loop stops short of the last end_body, since from there on the listing is whole and
    // reads without error.
    const std::size_t end = kListing.rfind("end_body") + std::string("end_body").size();
    for (std::size_t length = 0; length < end; ++length) {
        // Three lengths may succeed: with firstFunction at n, a prefix of n-2 ends right after
        // FUNCTIONS:, n-1 takes in one newline and n the blank line too.
        const std::string error = internalErrorOf([&] { readListing(kListing.substr(0, length)); });
        // The first function calls the second, so the only complete prefix is the one without functions.
        EXPECT_EQ(error == "(no exception)", length + 2 >= firstFunction && length <= firstFunction) << length;
    }
}

// The block declares no outlets, so an operation that jumps or branches makes the listing
// unreadable.
std::string line(const std::string& operation) {
    return listingWithBody(basic("b", operation));
}

/// Block a jumps to block z, which returns; the links are as given.
std::string linked(const std::string& a, const std::string& z) {
    return listingWithBody(basic(a, "jump block(z) : void") + basic(z, "ret : void"));
}

TEST(IRReader, BadTextThrowsAndLeavesTheParserUsable) {
    const std::string good = line("ret : void");
    // The text in good reads by itself, so in the first two cases the error must come from the
    // byte after it; the zero is added as a char because a literal would be cut there when
    // appended. In the case with 1000 stars, brackets nest 100 deep while the pointers bring 100 *
    // 1000 levels more. The case with a branch lists the right blocks in the wrong order:
    // block(a), block(z) needs outlets(a, z).
    const std::pair<std::string, const char*> cases[] = {
        {good + '\0' + "void g()", "Unexpected byte 0x00 or 0xFF in the text"},
        {good + " \xFF void g()", "Unexpected byte 0x00 or 0xFF in the text"},
        {"MODULE m", R"(Was expecting ":". Instead found "m")"},
        {listingOf("", "double g;"), R"(Unknown type beginning with "double")"},
        {listingOf("", "float--1 g;"), R"(Was expecting a number. Instead found "-")"},
        {listingOf("", repeated("[1 x ", 100'000)), "Type is nested too deeply"},
        {listingOf("", repeated("{", 100'000)), "Type is nested too deeply"},
        {listingOf("", repeated("[1 x ", 100) + "int" + repeated(repeated("*", 1000) + "]", 100)),
         "Type is nested too deeply"},
        {listingWithBody(repeated("do ", 100'000)), "Blocks are nested too deeply"},
        {listingWithBody(repeated("selection ", 100'000)), "Blocks are nested too deeply"},
        {listingWithBody(""), "A function body must hold at least one block"},
        {listingWithBody("if t then" + basic("x") + "then" + basic("y") + "end_if"), "Unexpected token then"},
        {listingWithBody("if t end_if"), "pTestBlock && pTrueBlock"},
        {listingWithBody("while t iteration i end_while"), "s == loopEndTag"},
        {listingWithBody("loop"), R"(Unexpected block opening token "loop")"},
        {line("inlets(nowhere)"), "j != currentFunctionBasicBlocks_.end()"},
        {linked("a outlets(z, z, a)", "z inlets(a)"),
         "The outlets of block a are not the targets of its jumps and branches"},
        {linked("a", "z inlets(a)"), "The outlets of block a are not the targets of its jumps and branches"},
        {linked("a outlets(z)", "z"), "The inlets of block z are not the blocks that jump or branch to it"},
        {linked("a outlets(z)", "z inlets(a, a)"),
         "The inlets of block z are not the blocks that jump or branch to it"},
        {linked("a outlets(z)", "z inlets(a) outlets(a)"),
         "The outlets of block z are not the targets of its jumps and branches"},
        {listingWithBody(
             basic("a outlets(z, a)", "c = assign const(bool, true) : bool  branch c, block(a), block(z) : void") +
             basic("z inlets(a)", "ret : void")),
         "The outlets of block a are not the targets of its jumps and branches"},
        {line("jump block(nowhere) : void"), "Dangling block reference"},
        {line("x-0 = phi edge(x-0, nowhere) : int"), "Dangling block reference"},
        {line("x-0 = phi edge(y-0, b) : int"), "wasFound"},
        {line("x-0 = phi const(int, 1) : int"), "pEdge"},
        {line("x = nowhere : region  x = outCoord : float-2"), "*pInstructionType == *(i->second)"},
        {line("ret y : void"), R"(Unresolved identifier "y")"},
        {line("call function(absent) : void"), "false"},
        {line("ret const(bool, True) : void"), R"(Was expecting "true" or "false". Instead found "True")"},
        {line("ret const(int-999999999999, (1)) : void"), R"x(Was expecting ",". Instead found ")")x"},
        {line("ret const(region, 1) : void"), "Unexpected constant type"},
    };
    // One parser reads the whole table and must still read good after each failure, so nothing
    // left by a failed read may leak into the next.
    const IRParser parser;
    for (const auto& [text, error] : cases) {
        std::istringstream bad(text), in(good);
        EXPECT_EQ(internalErrorOf([&] { parser.deserializeModule(bad); }), error) << text.substr(0, 200);
        EXPECT_TRUE(parser.deserializeModule(in));
    }
}

TEST(IRReader, AListingKeepsEveryFloat) {
    const std::string written =
        printed(*readListing(line("y = mul const(float, 3), const(float, 4e-07) : float "
                                  "ret const(float-2, (1.2345678, -1e+20)) : void")));
    // With six decimals, 4e-07 would become 0.000000 and 1.2345678 would become 1.234568, so these
    // two show that no digits are lost.
    EXPECT_NE(written.find("const(float, 4e-07)"), std::string::npos) << written;
    EXPECT_NE(written.find("(1.2345678, -1e+20)"), std::string::npos) << written;
    EXPECT_EQ(printed(*readListing(written)), written);

    // Listings of six decimals at most still read, each number as the float nearest to it.
    const std::string old = printed(*readListing(line("ret const(float-2, (0.000000, 1.234568)) : void")));
    EXPECT_NE(old.find("(0, 1.234568)"), std::string::npos) << old;
}

TEST(IRReader, TakesBlocksAsDeepAsAnySyntaxTree) {
    constexpr int kDepth = 4000;
    std::string chain;
    // Each if sits in the then part of the one before, with nothing after its end_if, so a false
    // test at any depth leads to z. That gives z 4000 inlets, and block x adds one: 4001.
    for (int i = 0; i < kDepth; ++i) chain += "if t" + std::to_string(i) + " c = assign const(bool, true) : bool then ";
    const ModulePtr pModule =
        readListing(listingWithBody(chain + basic("x") + repeated("end_if ", kDepth) + basic("z", "ret : void")));
    pModule->performControlFlowSolidification();
    EXPECT_EQ(pModule->functions()[0]->finalBlock()->numInlets(), kDepth + 1u);
}

TEST(IRReader, SplitsTextIntoTokens) {
    // The stale entry must be gone afterwards. A % or a dot stays inside a word and ^3 is one
    // token, but the minus stands alone, so x%A-1 gives x%A, - and 1. The form feed counts as
    // white space.
    std::istringstream in("x%A-1 =\f[2 x a.b]*^3");
    TarnVector<TarnString> tokens{"stale"};
    IRParser().tokenizeStream(in, tokens);
    EXPECT_EQ(tokens, (TarnVector<TarnString>{"x%A", "-", "1", "=", "[", "2", "x", "a.b", "]", "*", "^3"}));
}

}  // namespace
}  // namespace Tarn::DazedIdarodar::ir
