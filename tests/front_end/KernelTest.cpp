#include <gmock/gmock.h>

#include "data_flow/Parameter.h"
#include "front_end/KernelFrontEndCompiler.h"
#include "front_end/SourceText.h"
#include "general_purpose/GeneralPurposeFrontEndCompiler.h"
#include "parser/tree/Traverser.h"
#include "support/Expect.h"
#include "support/Kernels.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

const std::string kRichKernel = kernelSource(R"(
    input image4 src;
    input image1 mask;
    input image2 guide;
    output float3 dst;
    parameter float2x2 turn <defaultValue: float2x2(1.0, 2.0, 3.0, 4.0); description: "a matrix";>;
    parameter int radius <maxValue: 4 + 5;>;
    dependent float weights[3];
    dependent float margin;

    float2 place() { return turn * outCoord(); }
    float scaled(float x) { return x * float(radius); }
    float idle() { return 0.0; }
    void evaluateDependents() { weights[0] = scaled(1.0); margin = pixelSize(guide).x; }
    region needed(region r, imageRef image) { float halved(float x); return outset(r, float2(halved(margin))); }
    void evaluatePixel() {
        float halved(float x);
        dst = sampleNearest(src, place()).rgb * sampleLinear(mask, place()) * halved(weights[0]);
        dst.r *= pixelAspectRatio(dst);
    }
    float ratio() { return 0.5; }
    float halved(float x) { return x * ratio(); })");

std::vector<std::string> functionsOf(const TIntermNodePtr& pTree) {
    std::vector<std::string> names;
    for (const TIntermNodePtr& pNode : castNodeToAggregate(pTree)->getSequence()) {
        const TarnString& signature = castNodeToAggregate(pNode)->getName();
        names.emplace_back(signature.substr(0, signature.find('(')));
    }
    return names;
}

TEST(Kernel, DescribesItsWholeInterface) {
    const KernelPtr pKernel = compileKernel(kRichKernel);
    const KernelInterface& kernelInterface = pKernel->kernelInterface();
    const Metadata& turnMetadata = kernelInterface.parameterMap().at("turn").metadata();
    const Metadata& radiusMetadata = kernelInterface.parameterMap().at("radius").metadata();
    const std::string turn = "  turn\n  <\n" + printed(turnMetadata) + "  >\n";
    const std::string radius = "  radius\n  <\n" + printed(radiusMetadata) + "  >\n";

    EXPECT_EQ(printed(kernelInterface), "Test\n<\n" + printed(kernelInterface.kernelMetadata()) + R"(>
3 input images:
  name: guide
  channels: 2
  type: unknown
  used in pixelSize: false
  used in PAR: false

  name: mask
  channels: 1
  type: sampleLinear
  used in pixelSize: false
  used in PAR: false

  name: src
  channels: 4
  type: sampleNearest
  used in pixelSize: false
  used in PAR: false

Ordered input image list:
  0 src
  1 mask
  2 guide

1 output image:
  name: dst
  channels: 3
  index: 0
  used in pixelSize: false
  used in PAR: true

2 parameters:
)" + radius + turn + R"(Ordered parameter list:
  0 turn
  1 radius

2 dependent parameters:
  margin
  weights
Ordered dependent list:
  0 weights
  1 margin

1 per-pixel function parameter:
)" + turn + "1 per-pixel function dependent parameter:\n  weights\n");

    EXPECT_TRUE(kernelInterface.callsOutCoord());
    EXPECT_EQ(kernelInterface.kernelMetadata().size(), 3u);
    EXPECT_EQ(kernelInterface.perPixelFunctionsDependentMap().at("weights"), Type(Type::FLOAT, 3));
    EXPECT_EQ(kernelInterface.parameterMap().at("turn").type(), Type(Type::FLOAT2X2));
    EXPECT_THAT(DataFlow::valueIf<float2x2>(findMetadata(turnMetadata, "defaultValue").get()),
                testing::Pointee(float2x2(1, 2, 3, 4)));
    EXPECT_THAT(DataFlow::valueIf<int>(findMetadata(radiusMetadata, "maxValue").get()), testing::Pointee(9));
}

TEST(Kernel, PrintsAParameterAsDeclared) {
    const KernelPtr pKernel =
        compileKernel(pixelKernelSource("dst.r = w[n];", "parameter float w[3]; parameter int n <maxValue: 2;>;"));
    const ParameterInfo& w = pKernel->kernelInterface().parameterMap().at("w");
    const ParameterInfo& n = pKernel->kernelInterface().parameterMap().at("n");
    EXPECT_EQ(printed(w), "parameter float[3] w\n");
    EXPECT_EQ(printed(n), "parameter int n\n<\n" + printed(n.metadata()) + ">\n");
    EXPECT_EQ(printed(TarnVector<ParameterNameType>{ParameterNameType(w), ParameterNameType(n)}),
              "w float[3]\nn int\n");
}

TEST(Kernel, SplitsItsFunctionsByWhoReachesThemWithCalleesFirst) {
    const KernelPtr pKernel = compileKernel(kRichKernel);
    EXPECT_THAT(functionsOf(pKernel->pPerPixelFunctionsParseTree()),
                ElementsAre("place", "ratio", "halved", "evaluatePixel"));
    EXPECT_THAT(functionsOf(pKernel->pPerFrameFunctionsParseTree()),
                ElementsAre("scaled", "evaluateDependents", "ratio", "halved", "needed"));
}

TEST(Kernel, EditingACloneLeavesTheOriginalAlone) {
    const KernelPtr pKernel = compileKernel(kRichKernel);
    const std::string before = printed(*pKernel);

    const KernelPtr pClone = pKernel->clone();
    for (const TIntermNodePtr& pTree : {pClone->pPerPixelFunctionsParseTree(), pClone->pPerFrameFunctionsParseTree()}) {
        forEachNode<TIntermSymbol>(*pTree, [](TIntermSymbol& symbol) { symbol.setName("edited"); });
    }
    EXPECT_THAT(pClone->intermediateRepresentation(), HasSubstr("'edited'"));
    EXPECT_NE(pClone->pKernelData(), pKernel->pKernelData());
    EXPECT_EQ(printed(pClone->kernelInterface()), printed(pKernel->kernelInterface()));
    EXPECT_EQ(printed(*pKernel), before);
}

/// Whether a host could make a kernel of its own parts, or give one another analysis.
template <class K>
concept MadeByHosts = requires(KernelInterface kernelInterface, TIntermNodePtr pTree, Diagnostics diagnostics,
                               SharedPtr<KernelData> pKernelData) {
    K::create(kernelInterface, pTree, pTree, pTree, diagnostics, pKernelData);
};
template <class K>
concept ReanalysedByHosts = requires(K& kernel, SharedPtr<KernelData> pKernelData) {
    kernel.setKernelData(pKernelData);
};

// Only the library makes kernels, each whole: one without errors has the analysis that its clone copies.
TEST(Kernel, IsMadeWholeByTheLibraryAlone) {
    EXPECT_FALSE(MadeByHosts<Kernel>);
    EXPECT_FALSE(ReanalysedByHosts<Kernel>);
    const KernelPtr pUnanalysed = tryCompileKernel("\xEF\xBB\xBF" + kRichKernel);
    EXPECT_EQ(pUnanalysed->pKernelData(), nullptr);
    EXPECT_THAT(internalErrorOf([&] { pUnanalysed->clone(); }),
                testing::StartsWith("isValid(): the kernel has errors"));
}

TEST(Kernel, HandsOutItsInterfaceOnlyWhileValid) {
    const KernelPtr pKernel = compileKernel(kRichKernel);
    pKernel->appendErrorWarning({0, 1, "odd", Warning});
    EXPECT_EQ(pKernel->name(), "Test");
    pKernel->appendErrorWarning({0, 1, "wrong", Error});
    const char* const kInvalid = "isValid(): the kernel 'Test' has errors, the first on line 1: wrong";
    EXPECT_EQ(internalErrorOf([&] { pKernel->name(); }), kInvalid);
    EXPECT_EQ(internalErrorOf([&] { pKernel->clone(); }), kInvalid);
}

TEST(KernelFrontEnd, RefusesSourcesThatAreNoKernel) {
    const std::string body = "{ output float dst; void evaluatePixel() { dst = 0.0; } }";
    const std::pair<std::string, std::vector<std::string>> kCases[] = {
        {kernelSource("parameter float a__b;"), {"0: No kernel found (possibly empty file)"}},
        {"\xEF\xBB\xBF" + kRichKernel,
         {"0: Kernel starts with invalid character/s: possibly it is generated by Windows programs(like "
          "Notepad)with UTF-8 encoding"}},
        {"<languageVersion: 1.0;> kernel K <vendor: 1; version: \"1\";>" + body,
         {"0: required metadata \"namespace\" not found",
          "0: required metadata \"vendor\" of wrong type. Expected string",
          "0: required metadata \"version\" of wrong type. Expected int"}},
    };
    for (const auto& [source, errors] : kCases)
        EXPECT_EQ(errorsOf(tryCompileKernel(source)->errorsAndWarnings()), errors);
}

TEST(KernelFrontEnd, CountsEveryStyleOfLineEnd) {
    const KernelPtr pKernel = tryCompileKernel(pixelKernelSource("\r\n// a comment\rdst\r=\n\r\rfloat4(1 / 0);"));
    EXPECT_THAT(errorsOf(pKernel->errorsAndWarnings()), ElementsAre("7: Divide by zero error during constant folding"));
}

TEST(KernelFrontEnd, TheCallersDefinitionsOverrideTheStandardOnes) {
    const std::string source =
        pixelKernelSource("dst = float4(TARN_VORNIK_VERSION * 100 + TARN_QUILLET_TARGET + EXTRA);");
    const KernelFrontEndCompiler compiler(TarnString(source), nullptr, {{"TARN_QUILLET_TARGET", "20"}, {"EXTRA", "3"}});
    EXPECT_THAT(compiler.kernel()->intermediateRepresentation(), HasSubstr("0:   1        1023 (const float)"));
}

TEST(MetadataExtractor, ReadsAGoodHeaderFollowedByGarbage) {
    const KernelFrontEndMetadataExtractor extractor(
        "<languageVersion: 1.0;> kernel Blur <vendor: \"us\"; version: V;> @ } \" #error", {{"V", "4"}});
    EXPECT_EQ(extractor.name(), "Blur");
    ASSERT_EQ(extractor.kernelMetadata().size(), 2u);
    EXPECT_THAT(DataFlow::valueIf<int>(extractor.kernelMetadata()[1].parameter().get()), testing::Pointee(4));
}

TEST(SourceType, IsGuessedFromMarkersWhateverTheSpacing) {
    EXPECT_EQ(getSourceType_DEPRECATED_2_0("< languageVersion\t\xA0: 1.0;>"), SourceType::kernel);
    EXPECT_EQ(getSourceType_DEPRECATED_2_0("<languageVersion: 1.0;> // <\ngraph"), SourceType::graph);
    EXPECT_EQ(getSourceType_DEPRECATED_2_0("graph"), SourceType::unknown);
}

TEST(GeneralPurposeFrontEnd, DeclaresTheHostsInputsAndOutputs) {
    const auto compile = [](const char* source) {
        return GeneralPurposeFrontEndCompiler(source, {{"a", Type::FLOAT2}}, {{"r", Type::FLOAT}}).pIntermediate();
    };
    const auto pGood = compile("void main() { r = a.y * float(TARN_VORNIK_VERSION); }");
    EXPECT_THAT(errorsOf(pGood->errorsAndWarnings()), IsEmpty());
    EXPECT_TRUE(pGood->pKernelData());
    EXPECT_THAT(pGood->intermediateRepresentation(), HasSubstr("'a' (global parameter 2-component vector of float)"));
    EXPECT_THAT(pGood->intermediateRepresentation(), HasSubstr("'r' (global dependent float)"));

    const auto pBad = compile("void main() { a.x = r; }");
    EXPECT_THAT(errorsOf(pBad->errorsAndWarnings()), ElementsAre(HasSubstr("can't modify a parameter")));
    EXPECT_FALSE(pBad->pRoot() || pBad->pKernelData());
}

}  // namespace
}  // namespace Tarn::Test
