/*
 * Checks the runtimes that run a kernel's per-frame functions, and the one that runs a plain
 * program from one parameter set to another. Source text is compiled to functions, a runtime is
 * made over them, and results are compared as printed text, so one string states a whole set or
 * region. The per-frame tests mostly share a fixture whose sizes, domains and parameters they
 * alter to bring about a refusal. evaluateDependents fills the set that the region functions read,
 * so it has to come before a region function that uses a dependent. The last test drives both
 * kinds of runtime from two threads.
 */
#include <gmock/gmock.h>

#include "backend_jex/Compilers.h"
#include "backend_jex/runtime/IR2JEXGeneralPurposeRuntime.h"
#include "backend_jex/runtime/JEXPerFrameRuntime.h"
#include "data_flow/Parameter.h"
#include "general_purpose/GeneralPurposeFrontEndCompiler.h"
#include "platform/core/Exceptions.h"
#include "support/Expect.h"
#include "support/Kernels.h"
#include "support/TwoThreads.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using DataFlow::Parameter;
using DataFlow::ParameterSet;
using testing::IsEmpty;
using testing::StartsWith;

// Values come out in order of name, whatever the order of declaration or insertion: `doubled`
// stands before `flags` and `m` before `n`. A semicolon ends each value, the last one included,
// and an empty set gives an empty text.
std::string textOf(const ParameterSet& values) {
    std::string text;
    for (const auto& [name, pValue] : values) text += printed(*pValue) + ';';
    return text;
}

/// A kernel with the inputs `a` and `b`, and what it takes to ask it questions.
struct Frame {
    // `declarations` follows the two inputs and `k`, so an input that a test adds comes third, at
    // index 2. The pixel sizes of `a`, `b` and `dst` differ from one another, so reading the size
    // of the wrong image changes a result.
    explicit Frame(const std::string& declarations)
        : runtime(
              IR2JEXPerFrameFunctionsBackEndCompiler(
                  compileKernel(pixelKernelSource("dst = sampleNearest(a, outCoord()) + sampleNearest(b, outCoord());",
                                                  "input image4 a; input image4 b; parameter float k;" + declarations)))
                  .perFrameCompiledFunctions(),
              pConstants) {
        *pSizes = {{{"a", {2, 4}}, {"b", {8, 1}}}, {{"dst", {3, 3}}}};
    }

    // Returns the frame's own set, which `needed` passes on afterwards. A second call therefore
    // runs over a set that already holds the values of the first.
    const ParameterSet& evaluateDependents() {
        runtime.evaluateDependents(parameters, dependents, pSizes);
        return dependents;
    }
    // Asks about the region from (0, 0) to (10, 10) with whatever `dependents` holds at that
    // moment, which is nothing until evaluateDependents has run.
    std::string needed(const char* input) {
        return printed(runtime.needed({{0, 0}, {10, 10}}, input, domains, parameters, dependents, pSizes));
    }

    // Stands before `runtime` because members are initialised in the order of their declaration,
    // and the runtime's constructor is handed this pointer.
    SharedPtr<JEXRuntimeConstantsBase> pConstants;
    JEXPerFrameRuntime runtime;
    SharedPtr<InputOutputImagePixelExtentSet> pSizes = makeShared<InputOutputImagePixelExtentSet>();
    // A region is given by its lower and upper corners, not by a corner and an extent: the domain
    // of `a` prints as "1 2 3 4".
    JEXPerFrameRuntime::DomainMap domains = {{"a", {{1, 2}, {3, 4}}}, {"b", {{5, 6}, {7, 8}}}};
    ParameterSet parameters = {Parameter<float>::create(2, "k")};
    ParameterSet dependents;
};

// With k = 2 and pixels of `b` 8 wide, d.x = 2, setY gives d.y = 2 + 8 = 10, and d.x then grows to
// 12. The pixels of `a` are 2 x 4, a ratio of 0.5, which is added to all four elements of the
// diagonal matrix of 2: 2.5, 0.5, 0.5, 2.5. Of (12, 10) just the second is below 11, hence flags
// (0, 1).
TEST(PerFrameRuntime, EvaluatesDependentsOfEveryShape) {
    Frame frame(R"(
        parameter float taps[3];
        dependent float2 d; dependent float2x2 m; dependent bool2 flags; dependent int n;
        dependent float doubled[3]; dependent float sparse[2];
        void setY() { d.y = d.x + pixelSize(b).x; }
        void evaluateDependents() {
            d.x = k; setY(); d.x += d.y;
            m = float2x2(k) + pixelAspectRatio(a);
            flags = lessThan(d, float2(11.0));
            n = int(pixelSize(dst).x);
            for (int i = -2; i < 9; i++) doubled[i] = taps[i] * k;
            sparse[1] = doubled[n - 1] + doubled[n];
        })");
    // The loop runs i from -2 to 8 over arrays of three, and the indices outside them leave no
    // trace: `doubled` is 2, 4, 6. Reading past the end gives zero, so with n = 3 sparse[1] =
    // doubled[2] + doubled[3] = 6 + 0. The element sparse[0] is not assigned and comes out as 0.
    frame.parameters.insert(Parameter<TarnVector<float>>::create({1, 2, 3}, "taps"));
    // The second run must give the same text, although the set and the runtime's memory still hold
    // the first run's results.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(textOf(frame.evaluateDependents()),
                  "d  (12, 10);doubled  (2, 4, 6);flags  (0, 1);m  (2.5, 0.5, 0.5, 2.5);n  3;sparse  (0, 6);");
    }
}

TEST(PerFrameRuntime, RegionFunctions) {
    // The region function is asked about input `b`, so `i` stands for `b`: inset by pixelSize(i) *
    // e takes (8, 1) * 0.5 = (4, 0.5) off each side. Matrices are given column by column: the 3 x
    // 3 one maps x to 100 - y and y to 2x + y + 200, so the corners span 90 to 100 and 200 to 230.
    // An empty region has to stay empty under a transform: scaling the crossed corners 6 and 4 by
    // -2 would give -12 and -8, which looks like a proper region.
    const struct {
        const char* expression;
        const char* forB;
    } kCases[] = {
        {"outset(r, float2(k, d[1]))", "-2 -5 12 15"},
        {"inset(r, pixelSize(i) * e)", "4 0.5 6 9.5"},
        {"inset(r, float2(6.0))", "empty"},
        {"union(dod(a), dod(i))", "1 2 7 8"},
        {"intersect(r, region(bounds(dod(b)) + 4.0))", "9 10 10 10"},
        {"i == a ? nowhere() : isEmpty(r) ? r : everywhere()", "-inf -inf inf inf"},
        {"transform(float2x2(-1.0, 0.0, 0.0, 1.0), r)", "-10 0 0 10"},
        {"transform(float3x3(0.0, k, 0.0, -1.0, 1.0, 0.0, 100.0, 200.0, 1.0), r)", "90 200 100 230"},
        {"transform(float2x2(k), everywhere())", "-inf -inf inf inf"},
        {"transform(float2x2(-k), inset(r, float2(6.0)))", "empty"},
    };
    // The kernel is compiled afresh for each expression. `d[1]` is set in a helper function and
    // `e` in the entry function, so both ways of writing a dependent feed the region function.
    for (const auto& [expression, forB] : kCases) {
        Frame frame(std::string("dependent float d[2]; dependent float e; void fill() { d[1] = 5.0; }"
                                "void evaluateDependents() { fill(); e = 0.5; }"
                                "region needed(region r, imageRef i) { return ") +
                    expression + "; }");
        // Without this call `needed` would be refused where the expression reads `d` or `e`, since
        // the set of dependents starts empty.
        frame.evaluateDependents();
        EXPECT_EQ(frame.needed("b"), forB) << expression;
    }

    // This kernel defines `changed` and `generated` but not `needed`, so `needed` answers with the
    // region it was asked about. It also has no dependents, which is why an empty set is enough
    // for the other two.
    Frame frame(
        "region changed(region r, imageRef i) { return outset(r, float2(k)); } region generated() { return dod(a); }");
    EXPECT_EQ(frame.needed("a"), "0 0 10 10");
    EXPECT_EQ(printed(frame.runtime.changed({{0, 0}, {1, 1}}, "a", frame.domains, frame.parameters, {}, frame.pSizes)),
              "-2 -2 3 3");
    EXPECT_EQ(printed(frame.runtime.generated(frame.domains, frame.parameters, {}, frame.pSizes)), "1 2 3 4");

    // With no functions at all there are no dependents, and the generated region is empty rather
    // than everywhere. No domains or parameters need to be given for that answer.
    Frame plain("");
    EXPECT_TRUE(plain.evaluateDependents().empty());
    EXPECT_TRUE(plain.runtime.generated({}, {}, {}, plain.pSizes).isEmpty());
}

// The steps build on one another: each changes the same frame a little and expects the next
// complaint. After all the refusals, the runtime still has to give right answers.
TEST(PerFrameRuntime, RefusesWhatDoesNotFitNamingItAndStaysUsable) {
    Frame frame(R"(
        dependent int n;
        void evaluateDependents() { n = 6 / int(k) + int(pixelSize(b).x); }
        region needed(region r, imageRef i) { return outset(dod(i), float2(float(n))); })");
    const auto errorOfDependents = [&] { return refusalOf([&] { frame.evaluateDependents(); }); };
    const auto errorOfNeeded = [&](const char* input) { return refusalOf([&] { frame.needed(input); }); };

    EXPECT_EQ(errorOfNeeded("a"), "No value is given for the dependent 'n'");
    // Inserting under a name already in the set replaces the value, so `k` is now an int and the
    // type check fails, even though 2 would convert to a float.
    frame.parameters.insert(Parameter<int>::create(2, "k"));
    EXPECT_EQ(errorOfDependents(), "The parameter 'k' is of type int where float is declared");
    frame.parameters = {Parameter<float>::create(2, "k"), Parameter<float>::create(2, "kk")};
    EXPECT_EQ(errorOfDependents(), "The kernel has no parameter 'kk'");
    frame.parameters = {};
    EXPECT_EQ(errorOfDependents(), "No value is given for the parameter 'k'");
    frame.parameters = {Parameter<float>::create(0, "k")};
    frame.pSizes->inputs.erase("b");
    EXPECT_EQ(errorOfDependents(), "No pixel size is given for the input 'b'");
    // `b` is still without a size here, yet the message names `c`: unknown inputs are reported
    // ahead of absent ones.
    frame.pSizes->inputs["c"] = float2(1);
    EXPECT_EQ(errorOfDependents(), "The kernel has no input 'c'");
    frame.pSizes->inputs.erase("c");
    frame.pSizes->inputs["b"] = float2(1);
    // All checks pass now, and the failure comes from the kernel's own code: k = 0 makes 6 /
    // int(k) an integer division by zero. The exception must leave the dependents unfilled.
    EXPECT_THROW(frame.evaluateDependents(), CPURuntimeException);
    EXPECT_TRUE(frame.dependents.empty());

    // The same runtime recovers from the failed run: n = 6 / 6 + 1 = 2, and the domain 1 2 3 4 of
    // `a` grown by 2 is -1 0 5 6.
    frame.parameters.insert(Parameter<float>::create(6, "k"));
    frame.evaluateDependents();
    EXPECT_EQ(frame.needed("a"), "-1 0 5 6");
    EXPECT_EQ(errorOfNeeded("c"), "The kernel has no input 'c'");
    // Without region functions the answer is the region itself, for the kernel's own inputs alone.
    Frame plain("");
    // Calls the runtime directly because the fixture has a shorthand for `needed` alone.
    const auto changed = [&](const char* input) {
        return printed(
            plain.runtime.changed({{0, 0}, {1, 1}}, input, plain.domains, plain.parameters, {}, plain.pSizes));
    };
    EXPECT_EQ(plain.needed("b"), "0 0 10 10");
    EXPECT_EQ(changed("a"), "0 0 1 1");
    EXPECT_EQ(refusalOf([&] { plain.needed("c"); }), "The kernel has no input 'c'");
    EXPECT_EQ(refusalOf([&] { changed("c"); }), "The kernel has no input 'c'");
    // The region function reads the domain through dod(i), so asking about `a` without a domain
    // for it is refused.
    frame.domains.erase("a");
    EXPECT_EQ(errorOfNeeded("a"), "No domain is given for the input 'a'");
}

TEST(PerFrameRuntime, NeedsNoPixelSizesThatItDoesNotRead) {
    const auto pInputsOnly = makeShared<InputOutputImagePixelExtentSet>();
    pInputsOnly->inputs = {{"a", {2, 4}}};
    // Two cases: no set of sizes at all, and a set that lacks both `b` and the output. Neither
    // matters to a function that reads no pixel size, whereas the kernel of the preceding test
    // reads that of `b` and is refused without it.
    for (const auto& pSizes : {SharedPtr<InputOutputImagePixelExtentSet>(), pInputsOnly}) {
        Frame frame("dependent float twice; void evaluateDependents() { twice = 2.0 * k; }");
        frame.pSizes = pSizes;
        EXPECT_EQ(textOf(frame.evaluateDependents()), "twice  4;");
    }
}

TEST(PerFrameRuntime, NeededFallsBackOnTheFirstOutputAndGeneratedDoesNot) {
    // The kernel has both region functions, so both have a result register to rename.
    const auto pFunctions = IR2JEXPerFrameFunctionsBackEndCompiler(
                                compileKernel(pixelKernelSource("dst = sampleNearest(a, outCoord());", R"(
                input image4 a; parameter float k;
                region needed(region r, imageRef i) { return outset(r, float2(k)); }
                region generated() { return dod(a); })")))
                                .perFrameCompiledFunctions();
    // A result that does not end in exactly "_rval" is not known as one.
    for (const JEXFunction* pFunction : {pFunctions->pNeeded(), pFunctions->pGenerated()}) {
        // The map is reached as const through the compiled function, and the cast lets the test
        // alter it in place. The runtime below is made over these same functions and so meets the
        // altered names.
        auto& registers = const_cast<RegisterMap&>(*pFunction->spSM4RegMap);
        const auto result = std::ranges::find_if(registers, [](const auto& entry) {
            return entry.second.mRegType == SM4OperandType::output && entry.first.ends_with(returnValueSuffix);
        });
        ASSERT_NE(result, registers.end());
        auto node = registers.extract(result);
        // A map's key cannot be changed while it is in the map, so the entry is taken out, renamed
        // and put back. The register itself keeps its type and place; just its name now ends in
        // "_rvalue".
        node.key() += "ue";
        registers.insert(std::move(node));
    }
    SharedPtr<JEXRuntimeConstantsBase> pConstants;
    JEXPerFrameRuntime runtime(pFunctions, pConstants);
    const ParameterSet parameters = {Parameter<float>::create(2, "k")};
    const JEXPerFrameRuntime::DomainMap domains = {{"a", {{1, 2}, {3, 4}}}};
    // With no name to go by, `needed` takes the first output register and still grows 0 0 1 1 by k
    // = 2. `generated` has no such fallback and raises an internal error.
    EXPECT_EQ(printed(runtime.needed({{0, 0}, {1, 1}}, "a", domains, parameters, {}, nullptr)), "-2 -2 3 3");
    EXPECT_EQ(internalErrorOf([&] { runtime.generated(domains, parameters, {}, nullptr); }), "bOutputFound");
    EXPECT_EQ(refusalOf([&] { JEXPerFrameRuntime(nullptr, pConstants); }), "No compiled per-frame functions are given");
}

TEST(PerFrameRuntime, ListsTheInputsInTheirOrder) {
    // The inputs are declared as `a`, `b`, `aa`, while a map sorted by name would give `a`, `aa`,
    // `b`. The third input therefore tells the two orders apart.
    Frame frame("input image1 aa;");
    const BoundingRegion unit({0, 0}, {1, 1});
    std::string texts;
    // The domains are passed in yet another order, and the result must follow the declarations.
    // The default region given for `aa` prints as "empty".
    for (const BoundingRegion& domain :
         frame.runtime.getInputDODsAsVector({{"b", unit}, {"aa", {}}, {"a", frame.domains["a"]}}))
        texts += printed(domain) + ';';
    EXPECT_EQ(texts, "1 2 3 4;0 0 1 1;empty;");
    EXPECT_EQ(frame.runtime.getInputNameAsIndex("aa"), 2);
    EXPECT_EQ(frame.runtime.getInputNameAsIndex("a"), 0);
    EXPECT_EQ(refusalOf([&] { frame.runtime.getInputNameAsIndex("c"); }), "The kernel has no input 'c'");
    EXPECT_EQ(refusalOf([&] { frame.runtime.getInputDODsAsVector(frame.domains); }),
              "Domains are given for 2 inputs, where the kernel has 3");
    // Three domains pass the check of the count, so the check by name has to find that `aa` has
    // none.
    EXPECT_EQ(refusalOf([&] {
                  frame.runtime.getInputDODsAsVector({{"a", unit}, {"b", unit}, {"c", unit}});
              }),
              "No domain is given for the input 'aa'");
}

TEST(GeneralPurposeRuntime, RunsFromParameterSetToParameterSet) {
    // The front end is told the names and types of inputs and outputs, since the source uses them
    // without declaring them. The second argument picks the function to compile as the entry.
    const auto compile = [](const char* source, const char* function) {
        const GeneralPurposeFrontEndCompiler frontEnd(source, {{"scale", Type::FLOAT}, {"values", {Type::FLOAT, 3}}},
                                                      {{"sum", Type::FLOAT2}, {"scaled", {Type::FLOAT, 3}}});
        return IR2JEXGeneralPurposeBackEndCompiler(frontEnd.pIntermediate(), function).pCompiledFunctions();
    };
    const char* const kSource = R"(
        float times(float x) { return x * scale; }
        void evaluateParameters() {
            sum = float2(0.0);
            for (int i = 0; i < 3; i++) { scaled[i] = times(values[i]); sum += float2(values[i], scaled[i]); }
        })";

    EXPECT_EQ(refusalOf([] { IR2JEXGeneralPurposeRuntime(nullptr); }), "No compiled general-purpose function is given");
    IR2JEXGeneralPurposeRuntime runtime(compile(kSource, "evaluateParameters"));
    // A value the program does not know, such as `unknown`, is passed over: the run below succeeds
    // with it still in the set. The per-frame runtime refuses such a value.
    ParameterSet inputs = {Parameter<TarnVector<float>>::create({1, 2, 3}, "values"),
                           Parameter<int>::create(0, "unknown")};
    ParameterSet outputs;
    EXPECT_EQ(refusalOf([&] { runtime.runFunction(inputs, outputs); }), "No value is given for the parameter 'scale'");
    inputs.insert(Parameter<int>::create(10, "scale"));
    EXPECT_EQ(refusalOf([&] { runtime.runFunction(inputs, outputs); }),
              "The parameter 'scale' is of type int where float is declared");
    // Neither refusal may have put anything into the caller's set.
    EXPECT_TRUE(outputs.empty());
    inputs.insert(Parameter<float>::create(10, "scale"));
    // With scale = 10 the values 1, 2, 3 become 10, 20, 30, and `sum` collects both rows: 1 + 2 +
    // 3 = 6 and 10 + 20 + 30 = 60.
    runtime.runFunction(inputs, outputs);
    EXPECT_EQ(textOf(outputs), "scaled  (10, 20, 30);sum  (6, 60);");
    std::ostringstream lines;
    // Reads the output registers as the last run left them, so it has to follow a successful run.
    // The address varies between runs and is matched by its sixteen digits alone.
    runtime.GetOutputRegisterDebugString(lines, Type::FLOAT2, "o", 0, 1, "sum");
    EXPECT_THAT(lines.str(), testing::MatchesRegex(R"(o0\[0\] @0x[0-9a-f]{16} = 6.00 60.00 .* \(sum\).)"));

    EXPECT_EQ(internalErrorOf([&] { compile(kSource, "main"); }),
              "pFunction_: the program defines no function named 'main'");
    // `sum` is a float2, so assigning 1 to it is an error of type. The back end refuses the
    // program as a whole instead of looking for the function.
    EXPECT_EQ(internalErrorOf([&] { compile("void main() { sum = 1; }", "main"); }),
              "isValid(): the program has errors, and only a valid one can be compiled");
}

TEST(GeneralPurposeRuntime, RunsAFunctionUnderAnyNameTheProgramGivesIt) {
    const auto run = [](const std::string& source, const char* function) {
        const GeneralPurposeFrontEndCompiler frontEnd(TarnString(source), {{"x", Type::FLOAT}}, {{"r", Type::FLOAT}});
        // An expectation rather than an assertion, because a gtest assertion returns from the
        // enclosing function without a value and this lambda returns a string.
        EXPECT_EQ(nErrors(frontEnd.pIntermediate()->errorsAndWarnings()), 0) << source;
        IR2JEXGeneralPurposeRuntime runtime(
            IR2JEXGeneralPurposeBackEndCompiler(frontEnd.pIntermediate(), function).pCompiledFunctions());
        ParameterSet outputs;
        runtime.runFunction({Parameter<float>::create(0.5F, "x")}, outputs);
        return textOf(outputs);
    };
    // Entry points of kernels and names that look like what the compiler makes of a signature among them.
    for (const char* name : {"main", "evaluateParameters", "evaluateDependents", "evaluatePixel", "foo", "Main",
                             "main2", "compute", "f", "second", "other", "sample", "main_", "foo_"}) {
        const std::string function = std::string("void ") + name + "() { r = x * 10.0; }\n";
        EXPECT_EQ(run(function, name), "r  5;") << name;
        // The entry stands between two other functions, so picking the first or the last would
        // show: `last` would give twice(0.5) = 1 instead of 0.5 * 10 = 5.
        EXPECT_EQ(run("float twice(float v) { return v * 2.0; }\n" + function + "void last() { r = twice(x); }", name),
                  "r  5;")
            << name;
    }

    // Of two overloads the one without parameters is run, though it is defined second: 0.5 * 3 =
    // 1.5.
    EXPECT_EQ(run("void g(float v) { r = v; }\nvoid g() { r = x * 3.0; }", "g"), "r  1.5;");
    const auto refusal = [&](const char* source, const char* function) {
        return internalErrorOf([&] { run(source, function); });
    };
    EXPECT_EQ(refusal("void foo() { r = x; }", "bar"), "pFunction_: the program defines no function named 'bar'");
    // Names must match exactly; a trailing underscore does not find `foo`.
    EXPECT_EQ(refusal("void foo() { r = x; }", "foo_"), "pFunction_: the program defines no function named 'foo_'");
    EXPECT_EQ(refusal("void h(float v) { r = v; }", "h"),
              "pFunction_: the function 'h' takes parameters, which a host cannot give it");
}

// A run starts every output at zero, so one that it passes over gives neither what the last run left nor what another
// program left in the pooled context.
TEST(GeneralPurposeRuntime, AnOutputThatARunDoesNotWriteIsZero) {
    const auto compile = [](const char* source) {
        const GeneralPurposeFrontEndCompiler frontEnd(
            source, {{"x", Type::FLOAT}}, {{"r", Type::FLOAT}, {"s", Type::FLOAT2}, {"a", {Type::FLOAT, 2}}});
        return IR2JEXGeneralPurposeBackEndCompiler(frontEnd.pIntermediate(), "main").pCompiledFunctions();
    };
    const auto run = [](IR2JEXGeneralPurposeRuntime& runtime, float x) {
        // The caller's set already holds 9 for `r`. Where the run skips `r`, the result must be 0
        // and not this 9.
        ParameterSet outputs = {Parameter<float>::create(9, "r")};
        runtime.runFunction({Parameter<float>::create(x, "x")}, outputs);
        return textOf(outputs);
    };

    {
        // Fills all the outputs with 7 and is destroyed at the end of the block, before the next
        // runtime is made. A 7 in any later result would come from this program.
        IR2JEXGeneralPurposeRuntime writer(compile("void main() { r = x; s = float2(x); a[0] = x; a[1] = x; }"));
        EXPECT_EQ(run(writer, 7), "a  (7, 7);r  7;s  (7, 7);");
    }
    // `s.y += x` reads the output before writing it, so it shows the starting value: 2 after the
    // first run, and -1 after the second. A start from the last run's 2 would give 1.
    IR2JEXGeneralPurposeRuntime runtime(compile("void main() { if (x > 0.0) { r = x; a[1] = x; } s.y += x; }"));
    EXPECT_EQ(run(runtime, 2), "a  (0, 2);r  2;s  (0, 2);");
    EXPECT_EQ(run(runtime, -1), "a  (0, 0);r  0;s  (0, -1);");
}

// Two threads run one runtime, each turn with a value of its own: a run that starts while the other thread's is under
// way is refused, and each run that returns gives what it gives alone.
TEST(PerFrameAndGeneralPurposeRuntimes, ARunThatStartsWhileAnotherIsUnderWayThrowsAndLeavesThatOneRight) {
    constexpr int kTurns = 2000;
    // The loop makes a run last long enough for two threads to meet. Its result is x times 124750,
    // the sum of 0 to 499, so runs with different turns give different texts.
    const std::string loop = "r = 0.0; for (int i = 0; i < 500; i++) r += x * float(i);";

    const GeneralPurposeFrontEndCompiler program(TarnString("void main() { " + loop + " }"), {{"x", Type::FLOAT}},
                                                 {{"r", Type::FLOAT}});
    IR2JEXGeneralPurposeRuntime generalPurpose(
        IR2JEXGeneralPurposeBackEndCompiler(program.pIntermediate(), "main").pCompiledFunctions());
    const auto generalPurposeTurn = [&](int turn) {
        ParameterSet outputs;
        generalPurpose.runFunction({Parameter<float>::create(static_cast<float>(turn), "x")}, outputs);
        return textOf(outputs);
    };

    // Each region function grows or shrinks a region by its turn's value.
    const std::string sum = "float s = 0.0; for (int k = 0; k < 500; k++) s += x * float(k);";
    const std::string kernel = pixelKernelSource(
        "dst = sampleNearest(src, outCoord()) * r;",
        "input image4 src; parameter float x; dependent float r; void evaluateDependents() { " + loop + " }" +
            " region needed(region o, imageRef i) { " + sum + " return outset(o, float2(s)); }" +
            " region changed(region o, imageRef i) { " + sum + " return inset(o, float2(s)); }" +
            " region generated() { " + sum + " return outset(dod(src), float2(s)); }");
    SharedPtr<JEXRuntimeConstantsBase> pConstants;
    JEXPerFrameRuntime perFrame(
        IR2JEXPerFrameFunctionsBackEndCompiler(compileKernel(kernel)).perFrameCompiledFunctions(), pConstants);
    const JEXPerFrameRuntime::DomainMap domains = {{"src", {{-1, -1}, {1, 1}}}};
    // Wide enough that `changed` cannot shrink it to nothing: the largest turn, 1999, takes about
    // 2.5e8 off each side of a region that reaches to 1e9.
    const BoundingRegion wide({-1e9F, -1e9F}, {1e9F, 1e9F});
    const auto valueOf = [](int turn) { return ParameterSet{Parameter<float>::create(static_cast<float>(turn), "x")}; };
    const auto evaluateDependentsTurn = [&](int turn) {
        ParameterSet dependents;
        perFrame.evaluateDependents(valueOf(turn), dependents, nullptr);
        return textOf(dependents);
    };
    const auto neededTurn = [&](int turn) {
        // The dependent `r` is declared but not given, which is accepted because this region
        // function does not read it.
        return printed(perFrame.needed({{0, 0}, {1, 1}}, "src", domains, valueOf(turn), {}, nullptr));
    };
    const auto changedTurn = [&](int turn) {
        return printed(perFrame.changed(wide, "src", domains, valueOf(turn), {}, nullptr));
    };
    const auto generatedTurn = [&](int turn) {
        return printed(perFrame.generated(domains, valueOf(turn), {}, nullptr));
    };

    // The four per-frame entries share one runtime, but the threads run a single entry at a time,
    // so each is tried against itself.
    const std::pair<const char*, std::function<std::string(int)>> kRuntimes[] = {
        {"general-purpose", generalPurposeTurn},
        {"evaluateDependents", evaluateDependentsTurn},
        {"needed", neededTurn},
        {"changed", changedTurn},
        {"generated", generatedTurn},
    };
    for (const auto& [name, turn] : kRuntimes) {
        const TwoThreadRuns outcome = takeTurnsOnTwoThreads(kTurns, turn);
        // `wrong` must be empty for the promise to hold. The two counts show that the test was a
        // real one: some runs did collide, and some did finish.
        EXPECT_THAT(outcome.wrong, IsEmpty()) << name;
        EXPECT_GT(outcome.nRefused, 0) << name;
        EXPECT_GT(outcome.nRight, 0) << name;
    }
}

}  // namespace
}  // namespace Tarn::Test
