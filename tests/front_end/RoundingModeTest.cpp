#include <gmock/gmock.h>
#include <xmmintrin.h>

#include <bit>
#include <cfenv>

#include "backend_jex/Compilers.h"
#include "backend_jex/runtime/IR2JEXGeneralPurposeRuntime.h"
#include "data_flow/Parameter.h"
#include "front_end/KernelFrontEndCompiler.h"
#include "general_purpose/GeneralPurposeFrontEndCompiler.h"
#include "graph/GraphCompiler.h"
#include "support/Expect.h"
#include "support/Roads.h"
#include "tarnir/model/Model.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using testing::HasSubstr;

/// What of a thread's floating-point state reading a number could depend on or disturb.
struct ThreadState {
    unsigned short x87Control;
    unsigned short x87Flags;
    unsigned sseWord;

    bool operator==(const ThreadState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ThreadState& state) {
    return out << std::hex << "x87 " << state.x87Control << '/' << state.x87Flags << ", SSE " << state.sseWord
               << std::dec;
}

ThreadState threadState() {
    std::fenv_t environment;
    std::fegetenv(&environment);
    return {environment.__control_word, static_cast<unsigned short>(environment.__status_word & FE_ALL_EXCEPT),
            environment.__mxcsr};
}

constexpr int kRoundings[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};

/// For as long as it lives, the thread is in the state of a host that rounds its own way, on both units, computes
/// the x87's sums in double precision, traps divisions by zero and invalid operations, and has had an underflow but
/// no inexact result: reading a number raises the inexact flag, which must not reach the host.
class HostThread {
public:
    explicit HostThread(int rounding) {
        std::fegetenv(&original_);
        std::fenv_t environment = original_;
        // The x87 control word has the masks in its low bits, and the precision and the rounding above them; the SSE
        // word has the flags in its low bits, the masks seven bits up and the rounding three bits above the x87's.
        constexpr unsigned short kTrapped = FE_DIVBYZERO | FE_INVALID, kX87PrecisionAndRounding = 0xF00,
                                 kX87DoublePrecision = 0x200;
        environment.__control_word = static_cast<unsigned short>(
            (environment.__control_word & ~(kX87PrecisionAndRounding | kTrapped)) | rounding | kX87DoublePrecision);
        environment.__status_word =
            static_cast<unsigned short>((environment.__status_word & ~FE_ALL_EXCEPT) | FE_UNDERFLOW);
        environment.__mxcsr =
            (environment.__mxcsr & ~(_MM_ROUND_MASK | kTrapped << 7 | FE_ALL_EXCEPT)) | rounding << 3 | FE_UNDERFLOW;
        std::fesetenv(&environment);
        state_ = threadState();
    }
    ~HostThread() { std::fesetenv(&original_); }
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;

    const ThreadState& state() const { return state_; }

private:
    std::fenv_t original_;
    ThreadState state_;
};

/// What `read` answers on a host's thread that rounds so; the thread must be in the host's state after it.
template <class Read>
auto readOnHostThread(int rounding, Read read) {
    const HostThread host(rounding);
    auto result = read();
    EXPECT_EQ(threadState(), host.state()) << "rounding " << rounding;
    return result;
}

/// Literals that a thread rounding any way but to nearest reads as other floats, one that a thread rounding upwards
/// reads as an infinity, and a conversion that rounds. `kNearest` holds them in order.
constexpr const char* kLiterals[] = {"float4(0.7, 0.1, 3.14159265, 1.0e-7)",
                                     "float4(16777217.0, float(4097 * 4097), 3.4028235e38, -0.1)"};
const Pixels kNearest = {0.7f, 0.1f, 3.14159265f, 1.0e-7f, 16777216.0f, float(4097 * 4097), 3.4028235e38f, -0.1f};

/// The literals, the first four in the pixel at x 0 and the others in the pixel at x 1.
std::string literalsByPixel() {
    return std::string("outCoord().x < 1.0 ? ") + kLiterals[0] + " : " + kLiterals[1];
}

Pixels floatsOf(const DataFlow::ParameterPtr& pParameter) {
    const float4* pValue = DataFlow::valueIf<float4>(pParameter.get());
    return pValue ? Pixels(pValue->begin(), pValue->end()) : Pixels{};
}

std::vector<unsigned> bitsOf(const Pixels& values) {
    std::vector<unsigned> bits;
    for (const float value : values) bits.push_back(std::bit_cast<unsigned>(value));
    return bits;
}

TEST(RoundingModes, KernelsLibrariesAndProgramsReadTheirLiteralsToNearest) {
    const std::string library = "<languageVersion: 1.0;> library L { float4 literals(float x) { return x < 1.0 ? " +
                                std::string(kLiterals[0]) + " : " + kLiterals[1] + "; } }";
    const std::string program = std::string("void main() { r = ") + kLiterals[0] + "; s = " + kLiterals[1] + "; }";
    const std::string metadata = kernelSource(std::string("output float4 dst; parameter float4 p <defaultValue: ") +
                                              kLiterals[0] + ";>; void evaluatePixel() { dst = p; }");
    const Scene twoPixels{.width = 2};

    for (const int rounding : kRoundings) {
        SCOPED_TRACE(testing::Message() << "rounding " << rounding);
        const KernelPtr pKernel = readOnHostThread(
            rounding, [&] { return compileKernel(pixelKernelSource("dst = " + literalsByPixel() + ";")); });
        EXPECT_EQ(bitsOf(runKernel(Road::cpu, pKernel, twoPixels)), bitsOf(kNearest));

        const KernelPtr pImporter = readOnHostThread(rounding, [&] {
            return compileKernel(pixelKernelSource("dst = L::literals(outCoord().x);", "import L;"), {library});
        });
        EXPECT_EQ(bitsOf(runKernel(Road::cpu, pImporter, twoPixels)), bitsOf(kNearest));

        const KernelPtr pDefault = readOnHostThread(rounding, [&] { return compileKernel(metadata); });
        EXPECT_EQ(bitsOf(runKernel(Road::cpu, pDefault)), bitsOf({kNearest.begin(), kNearest.begin() + 4}));

        const auto pProgram = readOnHostThread(rounding, [&] {
            return GeneralPurposeFrontEndCompiler(TarnString(program), {}, {{"r", Type::FLOAT4}, {"s", Type::FLOAT4}})
                .pIntermediate();
        });
        IR2JEXGeneralPurposeRuntime runtime(IR2JEXGeneralPurposeBackEndCompiler(pProgram, "main").pCompiledFunctions());
        DataFlow::ParameterSet outputs;
        runtime.runFunction({}, outputs);
        Pixels results = floatsOf(outputs.find("r"));
        for (const float value : floatsOf(outputs.find("s"))) results.push_back(value);
        EXPECT_EQ(bitsOf(results), bitsOf(kNearest));
    }
}

TEST(RoundingModes, HeadersGraphsAndListingsReadAsOnAThreadThatRoundsToNearest) {
    // Its macros are read and never used.
    const std::string kernel = std::string("#define LITERALS ") + kLiterals[0] + "\n#define MORE " + kLiterals[1] +
                               R"(
<languageVersion: 1.0;> kernel K <namespace: "n"; vendor: "v"; version: 1;> { bad)";
    // The graph's value texts have no exponents, and are summed digit by digit in floats.
    const std::string graph =
        "<graph name='G' xmlns='http://ns.tarn.example/VornikGraph'>"
        "<metadata name='namespace' value='n'/><metadata name='vendor' value='v'/>"
        "<metadata name='version' type='int' value='1'/>"
        "<metadata name='m' type='float4' value='0.7, 0.1, 3.14159265, 0.0000001'/>"
        "<parameter type='float4' name='p'>"
        "<metadata name='defaultValue' type='float4' value='16777217.0, 2.7182818, 0.3, -0.1'/></parameter>"
        "<inputImage type='image4' name='src'/><outputImage type='image4' name='dst'/>"
        "<node id='a' name='A' namespace='n' vendor='v'/>"
        "<connect fromImage='src' toNode='a' toInput='i'/><connect fromNode='a' fromOutput='o' toImage='dst'/>"
        "</graph>";
    const std::string listing =
        "MODULE: m TRANSFORMATIONS: GLOBALS: FUNCTIONS: void evaluatePixel() body "
        "basic_block b x = mul const(float-4, (0.7, 0.1, 3.14159265, 1e-07)), "
        "const(float-4, (16777217, 3.4028235e+38, 2.7182818, -0.1)) : float-4 ";
    const auto readHeader = [&] {
        const KernelFrontEndMetadataExtractor extractor{TarnString(kernel)};
        return std::string(extractor.name()) + "\n" + printed(extractor.kernelMetadata());
    };
    const auto readGraph = [&] {
        const SharedPtr<Graph> pGraph = GraphCompiler(TarnString(graph)).pGraph();
        Pixels values = floatsOf(findMetadata(pGraph->graphInterface().graphMetadata(), "m"));
        const auto& parameter = pGraph->graphInterface().parameters().at(0);
        for (const float value : floatsOf(findMetadata(parameter.metadata(), "defaultValue"))) values.push_back(value);
        return values;
    };
    const auto readListing = [&] {
        std::istringstream in(listing + "ret : void end_basic_block end_body");
        return printed(*ir::Module::deserialize(in));
    };
    // A listing that is cut short throws after its numbers.
    const auto readBrokenListing = [&] {
        return internalErrorOf([&] {
            std::istringstream in(listing);
            ir::Module::deserialize(in);
        });
    };

    const std::string header = readHeader();
    EXPECT_EQ(header, "K\n    namespace  n\n    vendor  v\n    version  1\n");
    const Pixels graphValues = readGraph();
    ASSERT_EQ(graphValues.size(), 8u);
    const std::string writtenListing = readListing();
    EXPECT_THAT(writtenListing, HasSubstr("(0.7, 0.1, 3.1415927, 1e-07)), const(float-4, (16777216, 3.4028235e+38"));
    for (const int rounding : kRoundings) {
        SCOPED_TRACE(testing::Message() << "rounding " << rounding);
        EXPECT_EQ(readOnHostThread(rounding, readHeader), header);
        EXPECT_EQ(bitsOf(readOnHostThread(rounding, readGraph)), bitsOf(graphValues));
        EXPECT_EQ(readOnHostThread(rounding, readListing), writtenListing);
        EXPECT_THAT(readOnHostThread(rounding, readBrokenListing), HasSubstr("Was expecting a name"));
    }
}

}  // namespace
}  // namespace Tarn::Test
