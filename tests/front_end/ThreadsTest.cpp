/*
 * Checks that compiles running at the same time give the same text as each gives alone. The
 * function compiles returns a list of closures, each of which runs one compile and prints its
 * results. The test first calls them one by one for reference, then calls the same list from
 * several threads and gathers the differences under a mutex. The kernel closures share one
 * compiled function library, while the others start from constant source text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <mutex>
#include <thread>

#include "front_end/KernelFrontEndCompiler.h"
#include "front_end/LibraryFrontEndCompiler.h"
#include "general_purpose/GeneralPurposeFrontEndCompiler.h"
#include "graph/GraphCompiler.h"
#include "support/Expect.h"
#include "support/Kernels.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;

// The name "Scale" and a body B give "<languageVersion: 1.0;> library Scale { B }".
std::string library(const std::string& name, const std::string& body) {
    return "<languageVersion: 1.0;> library " + name + " { " + body + " }";
}

// Colour imports Scale but stands before it, so the compile must cope with an import of a library
// that comes later in the list.
const std::vector<std::string> kLibraries = {
    library("Colour", "import Scale; float luma(float3 c) { return Scale::halve(dot(c, float3(0.5, 1.0, 0.5))); }"),
    library("Scale", "const float k = 0.5; float halve(float x) { return k * x; }"),
};

/// Kernels of every part of the language, one of them wrong. Those that import share one compile of the libraries,
/// as a host's kernels do.
const std::string kKernels[] = {
    pixelKernelSource("dst = sampleLinear(src, outCoord() + reach) * gain;",
                      "input image4 src; parameter float gain <minValue: 0.0; defaultValue: 1.0;>; "
                      "dependent float2 reach; void evaluateDependents() { reach = float2(gain, 2.0 * gain); } "
                      "region needed(region r, imageRef i) { return outset(r, abs(reach) + 1.0); }"),
    pixelKernelSource("float4 p = sampleNearest(src, outCoord()); dst = float4(Colour::luma(p.rgb));",
                      "import Colour; input image4 src;"),
    pixelKernelSource("\n#define TWICE(x) ((x) + (x))\nint i = 0; for (int j = 0; j < 4; j++) { i += TWICE(j); }\n"
                      "dst = float4(float(i), float(LIMIT), Scale::k, 1.0);",
                      "import Scale;"),
    pixelKernelSource("dst = float4(1.0) + undeclared;"),
};

// The source does not declare a, b, r or factor; the compile supplies them. With factor given as
// 3.0, r is 3 * a + b, so a = 2 and b = 1 would make 7.
constexpr const char* kProgram = R"(#version 110
void scale(inout float x) { x = x * factor; }
void main() { float y = a; scale(y); r = y + float(b); })";

// With its default value of 0.5, 2.0, p.x is less than p.y, so the expression for a::x chooses
// 1.0.
constexpr const char* kGraph = R"(<graph name='G' xmlns='http://ns.tarn.example/VornikGraph'>
<metadata name='namespace' value='n'/><metadata name='vendor' value='v'/><metadata name='version' type='int' value='1'/>
<parameter type='float2' name='p'><metadata name='defaultValue' type='float2' value='0.5, 2.0'/></parameter>
<inputImage type='image4' name='src'/><outputImage type='image4' name='dst'/>
<kernel><![CDATA[<languageVersion: 1.0;> kernel A <namespace: "n"; vendor: "v"; version: 1;> { }]]></kernel>
<node id='a' name='A' namespace='n' vendor='v' version='1'>
<evaluateParameters><![CDATA[void evaluateParameters() { a::x = p.x < p.y ? 1.0 : 0.0; }]]></evaluateParameters></node>
<connect fromImage='src' toNode='a' toInput='i'/><connect fromNode='a' fromOutput='o' toImage='dst'/></graph>)";

/// Each compile gives the text of all that it made, so that two results are alike only when the compiles were.
std::vector<std::function<std::string()>> compiles(const SharedPtr<const FunctionLibrary>& pLibraries) {
    // The order matters to the test, which expects the faulty kernel at index 3. The four kernels
    // take indices 0 to 3, followed by the libraries, the general-purpose program, the graph and
    // the metadata.
    std::vector<std::function<std::string()>> all;
    for (const std::string& source : kKernels) {
        // The reference to source stays valid after this function returns, because it refers to an
        // element of the static array kKernels. The library pointer is copied, so each closure
        // shares ownership.
        all.push_back([&source, pLibraries] {
            const auto pKernel = KernelFrontEndCompiler(TarnString(source), pLibraries, {{"LIMIT", "7"}}).kernel();
            // A kernel with errors contributes its messages alone; the tree is printed just for a
            // valid one.
            return printed(pKernel->errorsAndWarnings()) + (pKernel->isValid() ? printed(*pKernel) : "");
        });
    }
    all.push_back([] {
        // This pLibraries is local to the closure, which captures nothing, so each call compiles
        // the libraries afresh instead of using the shared ones.
        const auto pLibraries = LibraryFrontEndCompiler({kLibraries.begin(), kLibraries.end()}).functionLibrary();
        return printed(pLibraries->errorsAndWarnings()) + std::string(pLibraries->intermediateRepresentation());
    });
    all.push_back([] {
        const auto pProgram = GeneralPurposeFrontEndCompiler(kProgram, {{"a", Type::FLOAT}, {"b", Type::INT}},
                                                             {{"r", Type::FLOAT}}, {{"factor", "3.0"}})
                                  .pIntermediate();
        return printed(pProgram->errorsAndWarnings()) + std::string(pProgram->intermediateRepresentation());
    });
    all.push_back([] {
        const auto pGraph = GraphCompiler(kGraph).pGraph();
        return printed(pGraph->errorsAndWarnings()) + printed(*pGraph);
    });
    all.push_back([] {
        const KernelFrontEndMetadataExtractor extractor{TarnString(kKernels[0])};
        return std::string(extractor.name()) + printed(extractor.kernelMetadata());
    });
    return all;
}

// The front end keeps the state of a compile in the compile, and shares only what it reads: the built-in functions,
// and the trees and symbols of the libraries that kernels import.
TEST(Threads, CompilesOnManyThreadsAtOnceGiveWhatEachGivesAlone) {
    // With eight closures, each thread makes 12 * 8 = 96 compiles, and the eight threads together
    // make 768.
    constexpr int kThreads = 8;
    constexpr int kRounds = 12;
    const auto pLibraries = LibraryFrontEndCompiler({kLibraries.begin(), kLibraries.end()}).functionLibrary();
    ASSERT_EQ(printed(pLibraries->errorsAndWarnings()), "");
    const auto all = compiles(pLibraries);
    std::vector<std::string> alone;
    for (const auto& compile : all) alone.push_back(compile());
    // This confirms that the faulty kernel fails for the intended reason, so that the threads also
    // exercise error reporting.
    ASSERT_EQ(alone[3].substr(0, alone[3].find('\n')), "(0:1) ERROR: 'undeclared' : undeclared identifier ");

    std::mutex mutex;
    std::vector<std::string> wrong;
    // The latch holds each thread until all eight have arrived. Otherwise the first threads could
    // be far ahead before the last had started.
    std::latch start(kThreads);
    {
        // The jthread destructors join at the end of this block. That makes it right to read wrong
        // below without the lock, and it keeps the objects captured by reference alive for as long
        // as a thread uses them.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < kThreads; ++thread) {
            // The loop variable is captured by value because the loop goes on changing it while
            // the thread runs.
            threads.emplace_back([&, thread] {
                start.arrive_and_wait();
                // Each thread begins at another compile, so that different compiles overlap as well as alike ones.
                for (size_t turn = 0; turn < kRounds * all.size(); ++turn) {
                    // Thread 3 at turn 6 takes (6 + 3) % 8 = 1, so the index wraps and each thread
                    // goes through the whole list twelve times.
                    const size_t i = (turn + thread) % all.size();
                    if (const std::string result = all[i](); result != alone[i]) {
                        // The lists all and alone are only read here, so the lock is needed just
                        // for appending to wrong.
                        const std::lock_guard lock(mutex);
                        wrong.push_back("compile " + std::to_string(i) + " gave " + result.substr(0, 200));
                    }
                }
            });
        }
    }
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

}  // namespace
}  // namespace Tarn::Test
