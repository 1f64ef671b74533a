/*
 * Feeds graph documents in XML to GraphCompiler and checks the records, values and error messages
 * that come out. Small builders splice elements into a graph known to be sound, so that an error
 * expected in a case comes from what the case adds. One road reads a text and compares the list of
 * errors as a whole, its order included; the other reads a sound text and looks into the nodes,
 * connections, kernels and metadata. Those records may be asked for only while the graph has no
 * errors, since an invalid graph refuses them. The last tests give the reader hostile or damaged
 * text, which must end in an invalid graph or a harmless one, not in an exception.
 */
#include <gmock/gmock.h>

#include <climits>
#include <cmath>
#include <random>

#include "data_flow/Parameter.h"
#include "graph/GraphCompiler.h"
#include "support/Expect.h"
#include "support/Kernels.h"
#include "support/Text.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using testing::ElementsAre;
using testing::IsEmpty;
using Errors = std::vector<std::string>;

// The shared pointer outlives the compiler, which is a temporary here. A text with mistakes gives
// a graph too, one that holds its errors, so callers may ask it for them without a test for null.
SharedPtr<Graph> read(std::string_view text) {
    return GraphCompiler(TarnString(text)).pGraph();
}

/// A sound graph on line 1, src -> a -> b -> dst, with more elements from line 2 on.
std::string graphWith(const std::string& elements) {
    return "<graph name='G' xmlns='http://ns.tarn.example/VornikGraph'>"
           "<metadata name='namespace' value='n'/><metadata name='vendor' value='v'/>"
           "<metadata name='version' type='int' value='1'/>"
           "<inputImage type='image4' name='src'/><outputImage type='image4' name='dst'/>"
           "<node id='a' name='A' namespace='n' vendor='v'/><node id='b' name='B' namespace='n' vendor='v'/>"
           "<connect fromImage='src' toNode='a' toInput='i'/>"
           "<connect fromNode='a' fromOutput='o' toNode='b' toInput='i'/>"
           "<connect fromNode='b' fromOutput='o' toImage='dst'/>\n" +
           elements + "</graph>";
}

// `attributes` lands inside the opening tag and `content` between the tags. No line break is
// added, so nodes written one after another share a line. The graph holds no kernel K, and the
// reader does not mind: whether a node's kernel exists is not checked here.
std::string node(const std::string& id, const std::string& content = {}, const std::string& attributes = {}) {
    return "<node id='" + id + "' name='K' namespace='n' vendor='v' " + attributes + ">" + content + "</node>";
}

// The name is fixed as m, under which valueOf looks the value up again. Neither argument is
// escaped, so a value may carry character references such as &#9; but no apostrophe.
std::string metadata(const std::string& type, const std::string& value) {
    return "<metadata name='m' type='" + type + "' value='" + value + "'/>";
}

Errors errorsIn(std::string_view text) {
    return errorsOf(read(text)->errorsAndWarnings());
}

constexpr std::string_view kTwoNodes = R"(<?xml version="1.0"?>
<g:graph name="Pair" xmlns:g="http://ns.tarn.example/VornikGraph/1.0">
  <g:metadata name="namespace" value="n"/> <g:metadata name="vendor" value="v"/>
  <g:metadata name="version" type="int" value="3"/>
  <g:parameter type="pixel2" name="centre"><g:metadata name="minValue" type="float2" value="1, -2.5"/></g:parameter>
  <g:inputImage type="image3" name="b"/> <g:inputImage type="image1" name="a"/>
  <g:outputImage type="image4" name="out"/> <foreign/> <!-- a comment --> <?instruction?>
  <g:kernel
    >x &lt; y
<![CDATA[<z> &]]></g:kernel>
  <g:node id="mix" name="Mix" namespace="n" vendor="v" description="unread without a version"/>
  <g:node id="_2" name="Tint" namespace="m" vendor="w" version="7" description="d" clientID="c">
    <g:evaluateParameters>first
second</g:evaluateParameters>
  </g:node>
  <g:connect fromImage="a" fromNode="ignored" toNode="mix" toInput="mask"/>
  <g:connect fromImage="b" toNode="mix" toInput="src"/>
  <g:connect fromNode="mix" fromOutput="dst" toNode="_2" toInput="src"/>
  <g:connect fromNode="_2" fromOutput="dst" toImage="out"/>
</g:graph>)";

TEST(Graph, ReadsIntoRecords) {
    const auto pGraph = read(kTwoNodes);
    // A fatal check, since the records read below refuse a graph that has errors.
    ASSERT_THAT(errorsOf(pGraph->errorsAndWarnings()), IsEmpty());

    // A pixel type is recorded as the float type of its size, so pixel2 becomes FLOAT2 and agrees
    // with its float2 minValue.
    const ParameterInfo& centre = pGraph->graphInterface().parameters().at(0);
    EXPECT_EQ(centre.type(), Type::FLOAT2);
    EXPECT_EQ(*DataFlow::valueIf<float2>(findMetadata(centre.metadata(), "minValue").get()), float2(1, -2.5f));
    // Plain text and CDATA are joined into one string: &lt; is resolved in the first, the second
    // is taken as it stands, and the line break between them stays.
    EXPECT_EQ(pGraph->embeddedKernelVector().at(0).kernelString(), "x < y\n<z> &");

    const auto& nodes = pGraph->nodeVector();
    ASSERT_EQ(nodes.size(), 2u);
    // The description of mix is dropped, because the node gives no version; only the three names
    // remain.
    EXPECT_EQ(nodes[0].metaData(), DataFlow::NodeMetaData("Mix", "n", "v"));
    EXPECT_EQ(nodes[1].metaData(), DataFlow::NodeMetaData("Tint", "m", "w", 7, "d", "c"));
    EXPECT_THAT(
        (std::array{nodes[0].line(), nodes[0].evaluateParametersStartLineNumber(), nodes[1].line(),
                    nodes[1].evaluateParametersStartLineNumber(), pGraph->connectionVector().at(2).lineNumber()}),
        ElementsAre(11, 1, 12, 13, 18));

    EXPECT_EQ(printed(*pGraph),
              "Graph name : Pair\n" + printed(pGraph->graphInterface().graphMetadata()) + printed(centre) + R"(
Ordered parameter list:
  0 centre

Input images:
  image3 b
  image1 a
Ordered input image list:
  0 b
  1 a

Output images:
  image4 out
1 embedded kernels
Kernel 0
  Line 9
  x < y
  <z> &

node mix Mix (namespace n, vendor v)

node _2 Tint (namespace m, vendor w, version 7, description d, clientID c)
  first
  second
a -> mix::mask
b -> mix::src
mix::dst -> _2::src
_2::dst -> out
)");
}

TEST(Graph, ReportsEachMistakeAtItsLine) {
    // Both constants begin with the quote that closes the offending word, so a case opens the
    // quote itself, as in "2: 'x-y" + badCharacter.
    const std::string mismatch = "' : type of metadata does not match type of parameter";
    const std::string badCharacter = "' : only letters, numbers, and underscores are allowed in node id";
    const std::pair<std::string, Errors> kCases[] = {
        {"\n<Node/>", {"3: 'Node' : Element not recognized"}},
        {"<graph/>", {"2: '' : graph must have a name"}},
        {"<graph xmlns=''/>", {"2: 'graph' : The graph must be in the Vornik namespace"}},
        {"<parameter/>", {"2: '' : parameter must have a type"}},
        {"<inputImage type='image1'/>", {"2: '' : parameter must have a name"}},
        {"<parameter type='void' name='p'/>", {"2: 'void' : type is invalid"}},
        {"<outputImage type='pixel4' name='p'/>", {"2: 'pixel4' : type is invalid"}},
        {"<inputImage type='image1' name='dst'/>", {"2: 'dst' : graph already has an image of this name"}},
        {"<outputImage type='image1' name='y'/><inputImage type='image1' name='x'/>",
         {"0: image 'x' is not connected", "0: image 'y' is not connected",
          "0: Graph must have exactly one output image"}},

        {"<node/>", {"2: '' : node must have an id"}},
        {node("1"), {"2: '1' : node id can only start with letters, or underscores"}},
        {node("x-y"), {"2: 'x-y" + badCharacter}},
        {"<node id='c' name='x y'/>", {"2: 'x y" + badCharacter, "2: 'x y' : invalid IDENTIFIER"}},
        {"<node id='c'/>",
         {"2: '' : node must have a name", "2: '' : node must have a namespace", "2: '' : node must have a vendor"}},
        {node("outer", "\n" + node("inner")), {"3: 'inner' : node must not be inside a node"}},
        {node("c", "<evaluateParameters> \n</evaluateParameters>"),
         {"3: 'evaluateParameters' : evaluateParameters function is blank"}},
        {"<evaluateParameters/>", {"2: '' : evaluateParameters must be inside a node"}},

        {node("c", metadata("int", "1")), {"2: '' : metadata must be inside a parameter or graph"}},
        {"<metadata/>", {"2: '' : metadata must have a value"}},
        {"<metadata value=''/>", {"2: '' : metadata must have a name"}},
        {metadata("region", "1"), {"2: 'region' : type is invalid"}},
        {metadata("float2", "1,2,3"), {"2: '1,2,3' : incorrect number of values"}},
        {metadata("float", " "), {"2: ' ' : incorrect number of values"}},
        {"<parameter type='float' name='p'><metadata name='defaultValue' value='1'/><metadata name='x' "
         "value='1'/></parameter>",
         {"2: 'defaultValue" + mismatch}},
        {"<parameter type='image4' name='p'><metadata name='maxValue' type='float4' value='1'/></parameter>",
         {"2: 'maxValue" + mismatch}},

        {"<connect toNode='a'/>",
         {"2: 'fromNode' : missing attribute in connect", "2: 'toInput' : missing attribute in connect"}},
        {"<connect fromImage='' toNode='a' toInput=''/>",
         {"2: '' : Image not found", "2: 'fromImage' : missing attribute in connect",
          "2: 'toInput' : missing attribute in connect"}},
        {"<connect fromNode='' fromOutput='o' toImage='dst'/>",
         {"2: '' : Node not found", "2: 'fromNode' : missing attribute in connect"}},
        {"<connect fromImage='dst' toNode='c' toInput='i'/>" + node("c"),
         {"2: 'dst' : Image not found", "2: 'c' : Node not found"}},
        {"<connect fromImage='src' toImage='dst'/>", {"2: 'src->dst' : connection is not supported in version 1.0"}},
        {"<connect fromImage='src' toNode='a' toInput='i'/><connect fromImage='src' toNode='a' toInput='j'/>",
         {"2: 'from src to a' : no duplicate connections allowed in graph"}},
        {"<connect fromNode='a' fromOutput='o' toNode='a' toInput='i'/>", {"2: 'a' : no self-loop allowed in graph"}},
        {"<connect fromNode='b' fromOutput='o' toNode='a' toInput='j'/>",
         {"2: 'a -> b -> a' : no cycle allowed in graph"}},
        {node("c") + "<connect fromNode='b' fromOutput='o' toNode='c' toInput='i'/>\n"
                     "<connect fromNode='c' fromOutput='o' toNode='a' toInput='j'/>",
         {"3: 'a -> b -> c -> a' : no cycle allowed in graph"}},
        {"\n" + node("b"), {"3: 'b' : no duplicate node ids allowed in graph"}},
        {"<connect fromImage='src' toNode='b' toInput='i'/>",
         {"2: 'b::i' : multiple connections to one input are not allowed in graph"}},
        {"<connect fromNode='a' fromOutput='o' toImage='dst'/>",
         {"2: 'a' : multiple output nodes are not allowed in graph"}},

        {"<kernel>a && b\n</kernel>", {"2: '& b' : not well-formed (invalid token)"}},
        // What is quoted of a long line, or of a file that is no text, is bounded, and ends in a whole character.
        {"<kernel>a && " + repeated("b", 100'000) + "</kernel>",
         {"2: '& " + repeated("b", 78) + "...' : not well-formed (invalid token)"}},
        {"<kernel>a && " + repeated("b", 77) + "\u00e9</kernel>",
         {"2: '& " + repeated("b", 77) + "...' : not well-formed (invalid token)"}},
        {"<kernel>a && " + repeated("b", 75) + "\U0001F600</kernel>",
         {"2: '& " + repeated("b", 75) + "...' : not well-formed (invalid token)"}},
        // A line of 80 bytes, to the end of the text, is quoted whole.
        {"<kernel>a && " + repeated("b", 61) + "</kernel>",
         {"2: '& " + repeated("b", 61) + "</kernel></graph>' : not well-formed (invalid token)"}},
        {"<kernel>" + std::string(100'000, '\0') + "</kernel>",
         {"2: '" + std::string(80, '\0') + "...' : not well-formed (invalid token)"}},
    };
    // The comparison is exact: a further error, a missing one or another order fails the case. So
    // the case with images y and x fixes that x is named first although y is declared first.
    for (const auto& [elements, expected] : kCases) EXPECT_EQ(errorsIn(graphWith(elements)), expected) << elements;

    // The images are connected, only not in a way that is allowed: that is the one mistake.
    EXPECT_THAT(errorsIn("<graph name='G' xmlns='http://ns.tarn.example/VornikGraph'>"
                         "<metadata name='namespace' value='n'/><metadata name='vendor' value='v'/>"
                         "<metadata name='version' type='int' value='1'/>"
                         "<inputImage type='image4' name='src'/><outputImage type='image4' name='dst'/>\n"
                         "<connect fromImage='src' toImage='dst'/></graph>"),
                ElementsAre("2: 'src->dst' : connection is not supported in version 1.0"));
    EXPECT_THAT(errorsIn(""),
                ElementsAre("1: '' : no element found", "0: required metadata \"namespace\" not found",
                            "0: required metadata \"vendor\" not found", "0: required metadata \"version\" not found",
                            "0: Graph must have exactly one output image"));
}

// Nodes that share a source, or feed one node on two roads, wait for no one.
TEST(Graph, TakesWhatIsNoCycle) {
    // Here a feeds d both directly and through c, and d leads on to b, which a feeds as well. Each
    // connection goes to an input of its own, since a second one to the same input would be an
    // error of another kind.
    const std::string kDiamond = node("c") + node("d") +
                                 "<connect fromNode='a' fromOutput='o' toNode='c' toInput='i'/>"
                                 "<connect fromNode='a' fromOutput='o' toNode='d' toInput='i'/>"
                                 "<connect fromNode='c' fromOutput='o' toNode='d' toInput='j'/>"
                                 "<connect fromNode='d' fromOutput='o' toNode='b' toInput='j'/>"
                                 "<connect fromImage='src' toNode='c' toInput='j'/>";
    EXPECT_THAT(errorsIn(graphWith(kDiamond)), IsEmpty());
}

// A chain whose every node leads back to its first holds a cycle through each; they are one knot, named once, and
// found without a walk as deep as the chain on the stack.
TEST(Graph, ACycleIsNamedOnceHoweverManyCloseIt) {
    // Large enough that a search which recursed once for each node would risk running out of
    // stack.
    constexpr int kLength = 20'000;
    std::string elements, cycle = "n0";
    for (int i = 0; i < kLength; ++i) elements += node("n" + std::to_string(i));
    // Links n0 to n1, n1 to n2 and so on, 19,999 links in all, and builds the expected text beside
    // them.
    for (int i = 0; i + 1 < kLength; ++i) {
        const std::string from = "n" + std::to_string(i), to = "n" + std::to_string(i + 1);
        elements += "<connect fromNode='" + from + "' fromOutput='o' toNode='" + to + "' toInput='i'/>";
        cycle += " -> " + to;
    }
    elements += "\n";
    // Every later node leads back to n0, each to an input of its own, j1, j2 and so on, lest the
    // error for doubly fed inputs appear as well.
    for (int i = 1; i < kLength; ++i)
        elements += "<connect fromNode='n" + std::to_string(i) + "' fromOutput='o' toNode='n0' toInput='j" +
                    std::to_string(i) + "'/>";
    // The one cycle named is the longest, along the whole chain and back to n0, not a short one
    // such as n0 -> n1 -> n0.
    EXPECT_THAT(errorsIn(graphWith(elements)), ElementsAre("3: '" + cycle + " -> n0' : no cycle allowed in graph"));
}

// The value of metadata m after a trip through the reader. T must be the type in which the value
// is stored, float4 for pixel4 for instance: the cast to a reference throws on any other, which
// fails the test.
template <class T>
T valueOf(const std::string& type, const std::string& text) {
    const auto pValue = findMetadata(read(graphWith(metadata(type, text)))->graphInterface().graphMetadata(), "m");
    return dynamic_cast<const DataFlow::Parameter<T>&>(*pValue).value();
}

TEST(Graph, ValuesHaveTheirOwnGrammar) {
    // Digits may be missing on either side of the point, and a point alone is 0. A plus sign and
    // blanks around a value are allowed. The tab and the line end are written as character
    // references because XML turns literal ones in an attribute into spaces.
    EXPECT_EQ(valueOf<float4>("pixel4", " -.5 ,+3,.,&#9;12.25&#10;"), float4(-0.5f, 3, 0, 12.25f));
    // A single value fills every component.
    EXPECT_EQ(valueOf<float2x2>("float2x2", "2"), valueOf<float2x2>("float2x2", "2,2,2,2"));
    // Both ends of the range of int are accepted; the refused cases below go one step past each.
    EXPECT_EQ(valueOf<int3>("int3", "-7,2147483647,-2147483648"), int3(-7, INT_MAX, INT_MIN));
    // Each is the float nearest to its digits, as the same literal in a kernel reads.
    EXPECT_EQ(valueOf<float4>("float4", "3.14159265, 0.7, 16777217, 0.1"),
              float4(3.14159265f, 0.7f, 16777217.0f, 0.1f));
    // The first is 1e40, past the largest float, and becomes infinity; the second is -1e-51, too
    // small for any float, and becomes zero. Floats out of range are thus rounded, where integers
    // out of range are refused.
    EXPECT_EQ(valueOf<float2>("float2", "1" + repeated("0", 40) + ", -." + repeated("0", 50) + "1"),
              float2(INFINITY, -0.0f));
    EXPECT_EQ(valueOf<bool2>("bool2", "true, false"), bool2(true, false));
    EXPECT_EQ(valueOf<bool2>("bool2", "true"), bool2(true, true));

    // Blanks do not separate values, a comma needs a value on both sides, and exponents are
    // unknown. 4294967297 is 2^32 + 1, which would pass as 1 if it were cut to 32 bits. These are
    // faults of form; a well-formed list of the wrong length, such as 1,2,3 for float2, gets the
    // message about the number of values instead.
    const std::pair<std::string, std::string> kRefused[] = {
        {"float2", "1 2"},     {"float2", "1,2,"},     {"float", ",1"},       {"float", "-"},   {"float", "+-1"},
        {"float", "1e3"},      {"float", "1.2.3"},     {"int", "2.0"},        {"bool", "True"}, {"bool2", "truefalse"},
        {"int", "2147483648"}, {"int", "-2147483649"}, {"int", "4294967297"},
    };
    for (const auto& [type, text] : kRefused)
        EXPECT_THAT(errorsIn(graphWith(metadata(type, text))), ElementsAre("2: '" + text + "' : incorrect values"));
}

// A version is a whole number that the node's record holds, or the graph is refused.
TEST(Graph, ANodesVersionIsBounded) {
    // Node c is written after a and b, so it is the last in the vector. Blanks around the number
    // and a plus sign are accepted, up to the largest unsigned value.
    const std::pair<std::string, unsigned> kCases[] = {{" 12 ", 12}, {"+7", 7}, {"0", 0}, {"4294967295", UINT_MAX}};
    for (const auto& [text, version] : kCases)
        EXPECT_EQ(read(graphWith(node("c", "", "version='" + text + "'")))->nodeVector().back().metaData().version,
                  version);
    // 4294967296 would wrap to 0 in 32 bits. An empty version is refused too, not treated as if
    // the attribute were absent.
    for (const std::string text : {"-1", "4294967296", "99999999999", "1.5", " 12.5", "x", "", "1 2", "0x10"}) {
        EXPECT_THAT(errorsIn(graphWith("\n" + node("c", "", "version='" + text + "'"))),
                    ElementsAre("3: '" + text + "' : node version must be a whole number from 0 to 4294967295"));
    }
}

// The line of a kernel is that of its first text, or of its tag where it has none.
TEST(Graph, AKernelBeginsAtItsText) {
    const auto pGraph = read(graphWith("\n<kernel></kernel>\n<kernel>\n\nsecond</kernel>\n<kernel></kernel>"));
    std::vector<int> lines;
    for (const KernelInfo& kernel : pGraph->embeddedKernelVector()) lines.push_back(kernel.line());
    EXPECT_THAT(lines, ElementsAre(3, 4, 7));
}

TEST(Graph, RecordsRefuseWhatTheyDoNotHold) {
    const auto pInvalid = read("<a/>");
    EXPECT_EQ(printed(*pInvalid), "invalid graph");
    EXPECT_EQ(internalErrorOf([&] { pInvalid->nodeVector(); }),
              "isValid(): the graph has errors, the first: required metadata \"namespace\" not found");
    EXPECT_EQ(internalErrorOf([] { read(graphWith("<Node/>"))->connectionVector(); }),
              "isValid(): the graph has errors, the first on line 2: 'Node' : Element not recognized");
    // A default location is neither an image nor a node, so even asking which it is fails. One
    // argument makes an image and two make a node with its input or output, whose name may not be
    // empty.
    EXPECT_EQ(internalErrorOf([] { LocationInfo().isImage(); }), "isValid()");
    EXPECT_EQ(internalErrorOf([] { LocationInfo("src").node(); }), "! isImage()");
    EXPECT_EQ(internalErrorOf([] { LocationInfo("a", "o").image(); }), "isImage()");
    EXPECT_EQ(internalErrorOf([] { LocationInfo("a", ""); }), "! selection.empty()");
}

TEST(Graph, EntitiesFetchNothingAndCannotExplode) {
    // The entity points to this source file. Were it fetched, its text would stand between the
    // brackets; the reference must vanish and leave the graph valid.
    const auto pGraph =
        read("<!DOCTYPE graph [<!ENTITY e SYSTEM '" __FILE__ "'>]>" + graphWith("<kernel>[&e;]</kernel>"));
    EXPECT_EQ(pGraph->embeddedKernelVector().at(0).kernelString(), "[]");

    // e0 is 100 bytes and each level repeats the one below ten times, so e12 would unfold to 100 *
    // 10^12 = 10^14 bytes. The reader has to give up with an error long before that.
    std::string entities = "<!ENTITY e0 '" + repeated("ha", 50) + "'>";
    for (int level = 1; level <= 12; ++level)
        entities +=
            "<!ENTITY e" + std::to_string(level) + " '" + repeated("&e" + std::to_string(level - 1) + ";", 10) + "'>";
    EXPECT_FALSE(read("<!DOCTYPE graph [" + entities + "]>" + graphWith("<kernel>&e12;</kernel>"))->isValid());
}

TEST(Graph, NoDamageMakesTheReaderThrow) {
    // The text ends with the last character of the closing tag, so every shorter piece of it is
    // incomplete and must be invalid.
    for (std::size_t length = 0; length < kTwoNodes.size(); ++length)
        EXPECT_FALSE(read(kTwoNodes.substr(0, length))->isValid()) << length;

    // Odd seeds overwrite up to 11 characters with a piece of up to 11 from elsewhere in the text,
    // even seeds with one random byte. The result may still be a sound graph, so only the absence
    // of an exception is asked, from reading and from printing alike.
    for (unsigned seed = 0; seed < 3000; ++seed) {
        std::mt19937 random(seed);
        std::string text(kTwoNodes);
        const auto anywhere = [&] { return random() % text.size(); };
        const std::size_t position = anywhere(), length = random() % 12;
        text.replace(position, length,
                     seed % 2 ? text.substr(anywhere(), random() % 12) : std::string(1, char(random())));
        EXPECT_NO_THROW(printed(*read(text))) << "seed " << seed;
    }
    // Elements nested 100,000 deep must be refused as any unknown element is, without exhausting
    // the stack.
    EXPECT_FALSE(read(graphWith(repeated("<x>", 100'000) + repeated("</x>", 100'000)))->isValid());
}

}  // namespace
}  // namespace Tarn::Test
