#pragma once

#include <memory>

#include "JexShaderCompiler/runtime/RuntimeContext.h"

// A context is too large to make for every runtime, so idle ones wait in two process-wide pools, one for each mode.
// Any thread may take or return one.

struct JEXReturnToPool {
    void operator()(JEXRuntimeContext* pContext) const noexcept;
};

/// A context on loan. It still holds whatever its last user left in it.
using JEXPooledContext = std::unique_ptr<JEXRuntimeContext, JEXReturnToPool>;

/// A context that the info fits in; null for an empty info. A pooled one that is too small makes way for one that
/// serves both needs, so contexts only grow.
JEXPooledContext takeRuntimeContext(bool bSOA, const JEXContextInfo& info);

/// Deletes the idle contexts.
void emptyRuntimeContextPools();
