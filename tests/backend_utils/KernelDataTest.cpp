/*
 * Checks the records that a compiled kernel keeps about its functions, parameters and globals.
 * Some tests read what the analysis derives from the call graph: whether the kernel is pointwise,
 * which filter reaches which input, and in what order functions are stored. Others cover the lists
 * these records are kept in, which tell records apart by identity and not by name. The lists of
 * coalesced parameters exist only after an explicit call, so the test for them makes that call
 * before reading. The last test builds the data anew from copied records and a cloned tree, and
 * expects the rebuilt data and its clone to agree.
 */
#include "backend_utils/KernelData.h"

#include <gmock/gmock.h>

#include "backend_utils/FunctionData.h"
#include "parser/tree/Nodes.h"
#include "support/Expect.h"
#include "support/Kernels.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using testing::ElementsAre;
using testing::HasSubstr;

KernelPtr compile(std::string_view statements, const std::string& declarations = {}) {
    // Declares src in front of everything else, so it is the first global and an input of each
    // kernel compiled here, used or not.
    return compileKernel(pixelKernelSource(statements, "input image4 src; " + declarations));
}

// Takes any range of pointers to things with a name, so it serves both lists and sets of records.
std::vector<std::string> namesOf(const auto& records) {
    std::vector<std::string> names;
    for (const auto& pRecord : records) names.emplace_back(pRecord->name());
    return names;
}

TEST(KernelData, PointWiseMeansThatNoFunctionLooksElsewhere) {
    constexpr char kHere[] = "dst = sampleNearest(src, outCoord());";
    // A kernel counts as pointwise only if it samples, and only at outCoord() written in the
    // sampling call itself. A constant colour is therefore not pointwise, and neither is a
    // coordinate handed to f as an argument, even though it is the same point. An assignment
    // elsewhere in the expression does no harm. The f that reads pixelSize and the function
    // generated are not called by evaluatePixel, yet each is enough to make the answer false.
    const struct {
        const char* statements;
        const char* declarations;
        bool bPointWise;
    } kCases[] = {
        {kHere, "", true},
        {"dst = f();", "float4 f() { return sampleLinear(src, outCoord()); }", true},
        {"float x; dst = (x = 2.0) * sampleNearest(src, outCoord());", "", true},
        {"dst = float4(1.0);", "", false},
        {"dst = sampleNearest(src, outCoord() + float2(1.0, 0.0));", "", false},
        {"dst = sampleNearest(src, outCoord()) - f(outCoord());",
         "float4 f(float2 p) { return sampleNearest(src, p); }", false},
        {kHere, "float2 f() { return pixelSize(src); }", false},
        {kHere, "region generated() { return everywhere(); }", false},
    };
    for (const auto& [statements, declarations, bPointWise] : kCases) {
        EXPECT_EQ(compile(statements, declarations)->pointwise(), bPointWise) << declarations << statements;
    }
}

TEST(KernelData, AFilterReachesEveryInputThatIsPassedAndNoOther) {
    // The parameters src of inner and c of outer deliberately share the names of global inputs.
    // The nearest filter has to travel through both calls to a and b without landing on the
    // globals of those names: c is sampled linearly and src not at all.
    const KernelPtr pKernel = compile("dst = outer(a) + outer(b) + sampleLinear(c, outCoord());", R"(
        input image4 a; input image4 b; input image4 c;
        float4 inner(image4 src) { return sampleNearest(src, outCoord()); }
        float4 outer(image4 c) { return inner(c); })");
    std::vector<SampleType> filters;
    for (const auto& [name, input] : pKernel->kernelInterface().inputMap()) filters.push_back(input.sampleType);
    // The inputs come in the order of their names, a, b, c, src, although src is declared first.
    // That is also why its index is 3.
    EXPECT_THAT(filters,
                ElementsAre(SampleType::nearest, SampleType::nearest, SampleType::linear, SampleType::unknown));
    EXPECT_EQ(pKernel->pKernelData()->inputImageIndex("src"), 3u);
}

TEST(KernelData, CalleesComeFirstHoweverLongTheChain) {
    // Long enough that a walk which recursed once per call would need 30000 nested levels and
    // could run out of stack.
    constexpr int kLength = 30000;
    const auto call = [](int i) { return "f" + std::to_string(i) + "()"; };
    std::string declarations = "parameter float p;";
    for (int i = 0; i < kLength; ++i) {
        // Each function declares the next one locally, because that one is defined only later in
        // the source.
        declarations += "float " + call(i) + " { float " + call(i + 1) + "; return " + call(i + 1) + "; }";
    }
    const KernelPtr pKernel = compile("dst.r = f0();", declarations + "float " + call(kLength) + " { return p; }");

    const KernelData& data = *pKernel->pKernelData();
    // The function defined last calls nothing, so it has to come first.
    EXPECT_EQ(data.functions().front()->name(), "f30000");
    // The parameter p is read only at the far end of the chain, so its use must be carried back
    // through all the calls.
    EXPECT_TRUE(data.findFunction("evaluatePixel")->usesGlobalVariable(data.findGlobal("p")));
}

TEST(ParameterData, AUniqueListKeepsTheFirstOfEachRecordInItsPlace) {
    ParameterDataList records;
    for (int i = 0; i < 40; ++i) {
        records.push_back(makeShared<ParameterData>(TarnString("r" + std::to_string(i)), "", Type::FLOAT, i,
                                                    ParameterData::QUALIFIER_IN, ParameterData::CLASSIFICATION_GLOBAL));
    }
    // A record is itself, whatever its name.
    const ParameterDataPtr pNamesake = makeShared<ParameterData>(*records[3]);
    const auto pick = [&](const std::vector<int>& indices) {
        ParameterDataList picked;
        // The index -1 stands for the copy of record 3, which has the same name and contents but
        // is another object.
        for (const int i : indices) picked.push_back(i < 0 ? pNamesake : records[i]);
        return picked;
    };
    // Filled a record at a time, or else in one go, as a function's reach is.
    const auto listOf = [&](const std::vector<int>& indices, bool bOneByOne) {
        UniqueParameterDataList list, whole;
        for (const ParameterDataPtr& pRecord : pick(indices)) (bOneByOne ? list : whole).add(pRecord);
        list.addAll(whole);
        return list;
    };
    // In the last case 3, 19 and 0 are already among the first twenty records, so only 25, the
    // namesake and 30 are appended, which makes 23.
    const struct {
        std::vector<int> before, more, expected;
    } kCases[] = {
        {{}, {5, 1}, {5, 1}},
        {{0, 1, 2}, {2, 3, -1, 0, 4}, {0, 1, 2, 3, -1, 4}},
        {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         {25, 3, 19, -1, 30, 0},
         {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 25, -1, 30}},
    };
    for (const auto& [before, more, expected] : kCases) {
        for (const bool bOneByOne : {true, false}) {
            // The copy is taken before either list grows, so both start out alike. One then takes
            // the new records through addAll and the other one at a time, and both must end the
            // same.
            UniqueParameterDataList merged = listOf(before, bOneByOne), grown = merged;
            merged.addAll(listOf(more, true));
            for (const ParameterDataPtr& pRecord : pick(more)) grown.add(pRecord);
            for (const UniqueParameterDataList& list : {merged, grown}) {
                // This compares pointers, so a namesake in the place of record 3 would fail even
                // though the printed names look right.
                EXPECT_EQ(list.records(), pick(expected)) << testing::PrintToString(namesOf(list.records()));
                for (const ParameterDataPtr& pRecord : pick(expected)) EXPECT_TRUE(list.contains(pRecord));
                // No case picks record 39, so it must never be found.
                EXPECT_FALSE(list.contains(records[39]));
            }
        }
    }
}

TEST(ParameterData, ANamedListFindsTheFirstOfANameAndHoldsEachRecordOnce) {
    const auto record = [](const char* name) {
        return makeShared<ParameterData>(name, "", Type::FLOAT, 0, ParameterData::QUALIFIER_IN,
                                         ParameterData::CLASSIFICATION_GLOBAL);
    };
    const ParameterDataPtr pFirst = record("a"), pOther = record("b"), pNamesake = record("a"), pLate = record("a");
    NamedParameterDataList list;
    list.add(pFirst);
    list.add(pOther);
    // A second record named "a" is accepted, because a name does not have to be unique; find goes
    // on returning the first.
    list.add(pNamesake);
    // The result tells whether the record was added. A record already held is refused, while pLate
    // is new and goes in despite being the third "a".
    EXPECT_FALSE(list.addUnique(pNamesake));
    EXPECT_FALSE(list.addUnique(pFirst));
    EXPECT_TRUE(list.addUnique(pLate));
    EXPECT_EQ(list.records(), (ParameterDataList{pFirst, pOther, pNamesake, pLate}));
    EXPECT_EQ(list.find("a"), pFirst);
    EXPECT_EQ(list.find("b"), pOther);
    EXPECT_EQ(list.find("c"), nullptr);
}

TEST(KernelData, RegionFunctionsGetFixedAndHiddenParameters) {
    const KernelPtr pKernel = compile("dst.r = 1.0;", R"(
        region needed(region wanted, imageRef which) {
            return intersect(outset(dod(which), pixelSize(which) * pixelAspectRatio(which)), dod(src));
        })");
    const FunctionData& needed = *pKernel->pKernelData()->findFunction("needed");
    // The returned region becomes the parameter _ReturnValue, which is why the return type is void
    // below. The two declared parameters get fixed names, and the hidden ones follow for what the
    // body asks about its images.
    EXPECT_THAT(namesOf(needed.parameters()), ElementsAre("_ReturnValue", "_Region", "_InputIndex", "_InputDOD",
                                                          "_pixelSizesForImages", "_inputImages"));
    EXPECT_EQ(needed.returnType(), Type::VOID);
    // A parameter can be found by the name in the source as well as by its fixed one, and the
    // printed record shows both.
    EXPECT_EQ(printed(*needed.findParameter("wanted")),
              "_Region a.k.a. \"wanted\"  region  QUALIFIER_IN  CLASSIFICATION_NORMAL");
    EXPECT_EQ(needed.findParameter("_InputDOD")->type(), Type(Type::REGION, 1));
}

TEST(KernelData, CoalescingFollowsTheCallGraph) {
    // The function f touches no globals itself and gets them through g, while set is reached only
    // from evaluateDependents.
    const KernelPtr pKernel = compile("f(1.0, 2.0);", R"(
        parameter float gain; parameter float unused; dependent float read; dependent float written;
        void set() { written = read; }
        void evaluateDependents() { read = 1.0; set(); }
        void g() { dst = sampleNearest(src, outCoord() * pixelSize(dst)) * gain * read; }
        void f(float kept, float reassigned) { reassigned = kept; g(); })");
    KernelData& data = *pKernel->pKernelData();
    // Must run before coalescedParameters is read, as it fills those lists from the calls.
    data.coalesceFunctionParametersFromCallGraph();

    const FunctionData& f = *data.findFunction("f_f1_f1_");
    // The function's own parameters come first, then what g needs. The dependent written is absent
    // because f never reaches set.
    EXPECT_THAT(namesOf(f.coalescedParameters()),
                ElementsAre("kept", "reassigned", "read", "dst", "_OutImage", "gain", "src", "_OutCoord"));
    // The assignment to reassigned shows only in the coalesced record; the function's own
    // parameter below keeps its plain qualifier, so the two are separate records.
    EXPECT_EQ(f.coalescedParameters()[1]->qualifier(), ParameterData::QUALIFIER_INREASSIGNED);
    EXPECT_EQ(f.parameters()[1]->qualifier(), ParameterData::QUALIFIER_IN);
    // In evaluateDependents, read counts as an output because it is assigned there, although set
    // only reads it.
    EXPECT_THAT(printed(data), HasSubstr("Functions called:\nset\n\nCoalesced parameters derived from graph:\n"
                                         "read  float  QUALIFIER_OUT  CLASSIFICATION_DEPENDENT\n"
                                         "written  float  QUALIFIER_OUT  CLASSIFICATION_DEPENDENT\n"));

    ParameterDataSet records;
    f.collectOutputPixelsUsed(records);
    EXPECT_THAT(namesOf(records), ElementsAre("dst"));
    data.findFunction("evaluateDependents")->collectDependentsAssigned(records);
    // The same set is passed again and dst is gone from it, so a collecting call replaces the
    // earlier contents and does not add to them.
    EXPECT_THAT(namesOf(records), ElementsAre("read", "written"));
}

TEST(FunctionData, WritesATranscriptOfItsWalkOnlyWhenAsked) {
    const KernelPtr pKernel = compile("if (p > 0.5) dst = sin(sampleNearest(src, outCoord()));", "parameter float p;");
    const auto transcript = [&](bool bDebugPrint) {
        // A new record for each run keeps the second walk independent of what the first one found.
        const auto pFunction = makeShared<FunctionData>();
        pFunction->setDebugPrintFlag(bDebugPrint);
        // Only one capture of the standard output can be active at a time, so it must be ended
        // below before the next run starts one.
        testing::internal::CaptureStdout();
        // The function evaluatePixel is the last definition in the tree, so the back of the root's
        // sequence is the one to walk.
        pFunction->analyzeFunctionDefinition(
            pKernel->pKernelData(), castNodeToAggregate(castNodeToAggregate(pKernel->pRoot())->getSequence().back()));
        return testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(transcript(false), "");
    EXPECT_EQ(transcript(true), R"(void evaluatePixel()
{
    if ((p)>(float1(0.5)))
    {
        dst=sin(sampleNearest(src, outCoord()));
    }
}
)");
}

TEST(KernelData, PreparedRecordsAreReversedOnceAndMayStandForTheOutput) {
    // The variable is assigned through an out parameter, or in a function that evaluatePixel calls.
    const std::pair<const char*, const char*> kKernels[] = {
        {"fill(dst);", "parameter float p; void fill(out float4 v) { v = float4(p); }"},
        {"fill();", "parameter float p; void fill() { dst = float4(p); }"},
    };
    for (const auto& [statements, declarations] : kKernels) {
        SCOPED_TRACE(declarations);
        const KernelPtr pKernel = compile(statements, declarations);
        const KernelData& original = *pKernel->pKernelData();
        const auto pRebuilt = makeShared<KernelData>();
        // As in a fused kernel, the output has become a variable.
        pRebuilt->construct(unsampledCopies(original.outputs()), unsampledCopies(original.globals()), {}, {},
                            original.pRoot()->clone(), "Fused");

        // The clone must give the same answers as the data it was made from.
        for (const SharedPtr<KernelData>& pData : {pRebuilt, pRebuilt->clone()}) {
            EXPECT_THAT(pData->errorsAndWarnings(), ElementsAre());
            // This is the order of declaration. If building or cloning the data turned the list
            // round once too often, p would come first.
            EXPECT_THAT(namesOf(pData->globals()), ElementsAre("src", "p"));
            ParameterDataSet assigned;
            // Although fill makes the assignment in both kernels, it has to be counted for its
            // caller evaluatePixel.
            pData->findFunction("evaluatePixel")->collectMutablePerPixelVariablesAssigned(assigned);
            EXPECT_THAT(namesOf(assigned), ElementsAre("dst"));
        }
    }
}

}  // namespace
}  // namespace Tarn::Test
