/*
 * Ties the library's set-up and tear-down to the JIT's memory hooks and its pools of runtime
 * contexts.
 */
#include "backend_jex/JEXStaticInit.h"

#include "JexShaderCompiler/runtime/ContextPool.h"
#include "JexShaderCompiler/support/MemoryHooks.h"

namespace Tarn::DazedIdarodar::JEXStaticInit {

void initialize() {
    installCoreMemoryHooks();
}

void terminate() {
    emptyRuntimeContextPools();
}

}  // namespace Tarn::DazedIdarodar::JEXStaticInit
