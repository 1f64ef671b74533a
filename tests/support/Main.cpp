#include <gtest/gtest.h>

#include "Library.h"
#include "backend_jex/Compilers.h"
#include "platform/Siblings.h"

#if defined(__SANITIZE_ADDRESS__)
// With this C library, the sanitizer misreads the dynamic thread-local blocks of the OpenGL driver's libraries, and
// its leak check at exit then crashes. Nothing of ours lives in such blocks, so the check loses nothing without them.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const Tarn::AutoSiblings siblings;
    const Tarn::DazedIdarodar::AutoInitializer library;
    if (argc > 1 && argv[1] == std::string_view("--no-sse4"))
        Tarn::DazedIdarodar::IR2JEXPerPixelFunctionsBackEndCompiler::DisableSSE4();
    return RUN_ALL_TESTS();
}
