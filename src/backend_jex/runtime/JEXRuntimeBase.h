#pragma once

#include <atomic>

#include "JexShaderCompiler/runtime/ContextPool.h"
#include "backend_jex/JEXFunction.h"
#include "backend_jex/runtime/JEXRuntimeConstantsBase.h"
#include "platform/data_flow/ParameterSet.h"

namespace Tarn::DazedIdarodar {

/// What the CPU runtimes share: a context on loan from the pools, and the reading of results out of it.
/// A runtime may be made, run and destroyed on any thread, but serves one at a time.
class JEXRuntimeBase {
public:
    std::ostream& GetOutputRegisterDebugString(std::ostream& out, Type::BasicType type, const char* name, int reg,
                                               uint64_t count, const char* comment) const;

protected:
    JEXRuntimeBase(bool bSOA, const JEXContextInfo& info) : m_pContext(takeRuntimeContext(bSOA, info)) {}

    /// Held by each call that runs code, from before it touches anything until it returns or throws. The context, and
    /// what a run binds in it, serve one run at a time, so a run that starts while another is under way on the same
    /// runtime throws `InternalException` at once, naming the rule, and the other ends as if alone.
    class SoleRun {
    public:
        explicit SoleRun(JEXRuntimeBase& runtime);
        ~SoleRun() { bRunning_.store(false, std::memory_order_release); }
        SoleRun(const SoleRun&) = delete;
        SoleRun& operator=(const SoleRun&) = delete;

    private:
        std::atomic<bool>& bRunning_;
    };

    /// Calls one-pixel code. Throws `CPURuntimeException` when it meets a run-time error.
    void runOnce(const JEXFunction& function, const JEXRuntimeConstantsBase& constants);

    /// What the last run left in an output register.
    DataFlow::ParameterPtr ConstructParameterFromReg(const RegisterMap::value_type& entry) const;
    /// What it left in an array. The arrays, of the given sizes, lie one after the other from temp `firstElement` on.
    DataFlow::ParameterPtr ConstructArrayParameterFromReg(const RegisterMap::value_type& entry, int firstElement,
                                                          const TarnVector<int>& sizes) const;
    /// Inserts all of both.
    void collectResults(const JEXFunction& function, DataFlow::ParameterSet& results) const;

    /// Null when there is no code to run.
    JEXPooledContext m_pContext;

private:
    /// Whether a run is under way. A runtime that is moved takes no run with it, so the one moved to has none.
    struct RunFlag {
        RunFlag() = default;
        RunFlag(RunFlag&&) noexcept {}
        RunFlag& operator=(RunFlag&&) noexcept { return *this; }

        std::atomic<bool> bRunning = false;
    };

    RunFlag m_runFlag;
};

}  // namespace Tarn::DazedIdarodar
