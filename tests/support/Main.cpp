#include <gtest/gtest.h>

#include "Library.h"
#include "backend_jex/Compilers.h"
#include "platform/Siblings.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const Tarn::AutoSiblings siblings;
    const Tarn::DazedIdarodar::AutoInitializer library;
    if (argc > 1 && argv[1] == std::string_view("--no-sse4"))
        Tarn::DazedIdarodar::IR2JEXPerPixelFunctionsBackEndCompiler::DisableSSE4();
    return RUN_ALL_TESTS();
}
