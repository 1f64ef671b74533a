#include "backend_jex/CompiledFunctions.h"

#include <ostream>

#include "kernel/Kernel.h"

namespace Tarn::DazedIdarodar {
namespace {

/// A context that serves each of the functions that exist.
JEXContextInfo contextInfoFor(std::initializer_list<const JEXFunction*> functions) {
    JEXContextInfo info;
    for (const JEXFunction* pFunction : functions)
        if (pFunction) info.maximize(pFunction->contextInfo);
    return info.isEmpty() ? info : info.applyDefaults();
}

}  // namespace

JEXContextInfo JEXPerPixelCompiledFunctions::getContextInfo() const {
    return contextInfoFor({&general(), pPointwise()});
}

JEXPerPixelSIMDOptCompiled_e JEXPerPixelCompiledFunctions::getSIMDOpt() const {
    using enum JEXPerPixelSIMDOptCompiled_e;
    if (pPointwise_ && !pPointwise_->bSIMDOptimized()) return none;
    return pGeneral_->bSIMDOptimized() ? all : pPointwise_ ? pointwiseOnly : none;
}

void JEXPerPixelCompiledFunctions::CancelAndDestroy() {
    pGeneral_->CancelAndDestroy();
    if (pPointwise_) pPointwise_->CancelAndDestroy();
}

std::ostream& operator<<(std::ostream& out, const JEXPerPixelCompiledFunctions& functions) {
    const TarnString heading = "JEX compiled function " + functions.pKernel()->name();
    out << heading << '\n' << functions.general();
    if (functions.pPointwise()) out << heading << " ** for pointwise execution **\n" << *functions.pPointwise();
    return out;
}

JEXContextInfo JEXPerFrameCompiledFunctions::getContextInfo() const {
    return contextInfoFor({pEvaluateDependents(), pNeeded(), pChanged(), pGenerated()});
}

TarnVector<JEXFunction*> JEXPerFrameCompiledFunctions::functions() const {
    TarnVector<JEXFunction*> functions = {pEvaluateDependents_.get(), pChanged_.get(), pNeeded_.get(),
                                          pGenerated_.get()};
    std::erase(functions, nullptr);
    return functions;
}

void JEXPerFrameCompiledFunctions::CancelAndDestroy() const {
    for (JEXFunction* pFunction : functions()) pFunction->CancelAndDestroy();
}

std::ostream& operator<<(std::ostream& out, const JEXPerFrameCompiledFunctions& functions) {
    for (const JEXFunction* pFunction : functions.functions()) out << *pFunction << '\n';
    return out;
}

JEXContextInfo IR2JEXGeneralPurposeCompiledFunctions::getContextInfo() const {
    return contextInfoFor({pFunction()});
}

}  // namespace Tarn::DazedIdarodar
