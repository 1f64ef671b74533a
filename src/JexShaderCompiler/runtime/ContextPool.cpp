/*
 * Contexts travel between a pool and a borrower: takeRuntimeContext pops or makes one, and the
 * deleter of the pointer it returns pushes the context back.
 */
#include "JexShaderCompiler/runtime/ContextPool.h"

#include <oneapi/tbb/concurrent_queue.h>

namespace {

using OwnedContext = std::unique_ptr<JEXRuntimeContext>;
using Pool = tbb::concurrent_queue<OwnedContext>;

Pool scalarPool, SOAPool;

Pool& runtimeContextPool(bool bSOA) {
    return bSOA ? SOAPool : scalarPool;
}

}  // namespace

void JEXReturnToPool::operator()(JEXRuntimeContext* pContext) const noexcept {
    OwnedContext pOwned(pContext);
    try {
        runtimeContextPool(pContext->isSOA()).push(std::move(pOwned));
    } catch (const std::bad_alloc&) {
        // With no room in the pool, the context is simply deleted.
    }
}

JEXPooledContext takeRuntimeContext(bool bSOA, const JEXContextInfo& info) {
    if (info.isEmpty()) return nullptr;
    JEXContextInfo needed = info;
    OwnedContext pContext;
    if (runtimeContextPool(bSOA).try_pop(pContext) && !info.fitsIn(pContext->info())) {
        // A need for 4 inputs and 20 outputs that meets a pooled context with 8 and 10 gives a new
        // one with 8 and 20.
        needed.maximize(pContext->info());
        pContext.reset();
    }
    if (!pContext) pContext = std::make_unique<JEXRuntimeContext>(bSOA, needed);
    // Moving the pointer to the other owner type swaps plain deletion for the return to the pool.
    return JEXPooledContext(pContext.release());
}

void emptyRuntimeContextPools() {
    for (Pool* pPool : {&scalarPool, &SOAPool}) {
        for (OwnedContext pContext; pPool->try_pop(pContext);) pContext.reset();
    }
}
