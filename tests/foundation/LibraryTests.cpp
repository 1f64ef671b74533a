#include <gtest/gtest.h>

#include "Library.h"
#include "backend_jex/Compilers.h"
#include "common/DebugStream.h"
#include "common/ErrorWarningInfo.h"
#include "common/LegalOperations.h"
#include "front_end/KernelFrontEndCompiler.h"
#include "front_end/LibraryFrontEndCompiler.h"
#include "general_purpose/GeneralPurposeFrontEndCompiler.h"
#include "graph/GraphCompiler.h"
#include "platform/Siblings.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Logging.h"
#include "support/Expect.h"
#include "support/Kernels.h"

namespace Tarn::DazedIdarodar {
namespace {

using Test::compileKernel;
using Test::internalErrorOf;
using Test::kernelSource;
using Test::pixelKernelSource;
using Test::printed;

TEST(Library, TerminatesAndInitialisesAgain) {
    const auto negate = [] { isLegalUnaryOperation(EOpNegative, TType(EbtInt)); };
    EXPECT_EQ(internalErrorOf(Library::initialize), "!bInitialized_: the library is initialized already");

    Library::terminate();
    EXPECT_FALSE(Library::isInitialized());
    EXPECT_EQ(internalErrorOf(Library::terminate), "bInitialized_: the library is not initialized");
    EXPECT_EQ(internalErrorOf(negate), "pUnaryOperationSet: the library is not initialized");

    {
        const AutoInitializer owner;
        EXPECT_NO_THROW(negate());
    }
    EXPECT_FALSE(Library::isInitialized());
    {
        const AutoInitializer forestalled;
        Library::terminate();
    }

    AutoInitializer().release();
    EXPECT_TRUE(Library::isInitialized());
}

TEST(Library, EveryCompileSaysWhenItIsNotInitialized) {
    const std::string notInitialized = "Image compiler library must be initialized before use";
    const std::string notInitializedTables = "isInstructionClassInitialized_: the library is not initialized";
    const TarnVector<ParameterNameType> x = {{"x", Type(Type::FLOAT)}}, y = {{"y", Type(Type::FLOAT)}};
    const SharedPtr<Kernel> pKernel = compileKernel(pixelKernelSource("dst = float4(0.5);"));
    const auto pProgram = GeneralPurposeFrontEndCompiler("void main() { y = x; }", x, y).pIntermediate();
    const std::pair<std::function<void()>, std::string> kCases[] = {
        {[] { KernelFrontEndCompiler(TarnString(pixelKernelSource("dst = float4(0.5);"))); }, notInitialized},
        {[] { KernelFrontEndMetadataExtractor(TarnString(kernelSource(""))); }, notInitialized},
        {[] { LibraryFrontEndCompiler({"<languageVersion: 1.0;> library L { float f() { return 1.0; } }"}); },
         notInitialized},
        {[&] { GeneralPurposeFrontEndCompiler("void main() { y = x; }", x, y); }, notInitialized},
        {[] { GraphCompiler("<graph name='G' xmlns='http://ns.tarn.example/VornikGraph'/>"); }, notInitialized},
        {[&] { IR2JEXPerPixelFunctionsBackEndCompiler{pKernel}; }, notInitializedTables},
        {[&] { IR2JEXGeneralPurposeBackEndCompiler(pProgram, "main"); }, notInitializedTables},
    };

    Library::terminate();
    for (std::size_t i = 0; i < std::size(kCases); ++i)
        EXPECT_EQ(internalErrorOf(kCases[i].first), kCases[i].second) << i;
    Library::initialize();
    // Each of them compiles once the library is initialized again.
    for (std::size_t i = 0; i < std::size(kCases); ++i)
        EXPECT_EQ(internalErrorOf(kCases[i].first), "(no exception)") << i;
}

TEST(Library, NamesTheSourceOfAFailedCheckFromTheTopOfTheTree) {
    try {
        Library::initialize();
        ADD_FAILURE() << "initialised twice";
    } catch (const InternalException& exception) {
        EXPECT_STREQ(exception.file(), "src/Library.cpp");
        EXPECT_EQ(exception.what(), "src/Library.cpp:" + std::to_string(exception.line()) +
                                        ": !bInitialized_: the library is initialized already");
    }
}

template <class Sibling>
void expectRequired(const char* text) {
    Sibling::terminate();
    EXPECT_EQ(internalErrorOf(Library::terminate), text);
    Sibling::initialize();
    Library::terminate();

    Sibling::terminate();
    EXPECT_EQ(internalErrorOf(Library::initialize), text);
    Sibling::initialize();
    Library::initialize();
}

TEST(Library, RequiresItsSiblings) {
    expectRequired<Core::Library>("Core::Library::isInitialized(): the core library is not initialized");
    expectRequired<DataFlow::Library>("DataFlow::Library::isInitialized(): the data-flow library is not initialized");
    expectRequired<OGL::Library>("OGL::Library::isInitialized(): the OpenGL library is not initialized");
}

TEST(Siblings, SayWhichIsInitialisedAlreadyOrNotAtAll) {
    const struct {
        void (*initialize)();
        void (*terminate)();
        std::string name;
    } kSiblings[] = {
        {Core::Library::initialize, Core::Library::terminate, "core"},
        {DataFlow::Library::initialize, DataFlow::Library::terminate, "data-flow"},
        {OGL::Library::initialize, OGL::Library::terminate, "OpenGL"},
    };
    for (const auto& [initialize, terminate, name] : kSiblings) {
        EXPECT_EQ(internalErrorOf(initialize), "!bInitialized_: the " + name + " library is initialized already");
        terminate();
        EXPECT_EQ(internalErrorOf(terminate), "bInitialized_: the " + name + " library is not initialized");
        initialize();
    }
}

TEST(Diagnostics, CountSortShiftAndPrint) {
    Diagnostics list = {{1, 9, "a", Error}, {0, 4, "b", Warning}, {1, 4, "c", Error}};
    EXPECT_EQ(nErrors(list), 2);
    EXPECT_EQ(nWarnings(list), 1);
    EXPECT_EQ(inputStringIds(list), (TarnSet<int>{0, 1}));
    EXPECT_EQ(errorsAndWarnings(list, 0), Diagnostics{list[1]});
    EXPECT_EQ(adjustLineNumber(list[0], 10).line, 18);

    sortErrorsAndWarnings(list, true);
    sortErrorsAndWarnings(list, false);
    EXPECT_EQ(printed(list), "(0:4) WARNING: b\n(1:4) ERROR: c\n(1:9) ERROR: a\n");
}

TEST(Streams, IndentAndEcho) {
    std::ostringstream text;
    Logging::FilteringOStream indented(text);
    indented.inserter().setIndent(2);
    indented << "a\n\nb" << 1 << '\n';
    EXPECT_EQ(text.str(), "  a\n\n  b1\n");

    testing::internal::CaptureStdout();
    DebugStream(false) << "silent";
    DebugStream(true) << "echoed";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "echoed");
}

}  // namespace
}  // namespace Tarn::DazedIdarodar
