/*
 * Runs a general-purpose source through the front end, then through the CPU checks and the
 * function analysis, and bundles tree, analysis and diagnostics into one result. A source that
 * fails to parse still yields a result, with its errors but without tree or analysis.
 */
#include "general_purpose/GeneralPurposeFrontEndCompiler.h"

#include "backend_utils/KernelData.h"
#include "front_end/CPUOnlyCode.h"
#include "front_end/FrontEndCompiler.h"
#include "parser/FunctionLibrary.h"
#include "platform/os/FloatingPointMode.h"

namespace Tarn::DazedIdarodar {

GeneralPurposeFrontEndCompiler::GeneralPurposeFrontEndCompiler(const TarnString& source,
                                                               const TarnVector<ParameterNameType>& inputs,
                                                               const TarnVector<ParameterNameType>& outputs,
                                                               const Definitions& definitions) {
    // Held to the end of the constructor, so it spans the parse and the analysis alike.
    const OS::TextFloatingPointMode floatingPointMode;
    const FrontEndCompiler compiler(EShLangGeneralPurpose, source, 0, makeShared<const FunctionLibrary>(),
                                    combine(standardDefinitions(), definitions), inputs, outputs);
    Diagnostics diagnostics = compiler.errorsAndWarnings();
    SharedPtr<KernelData> pKernelData;
    // The root is null after any parse error, and the steps below need a tree. Errors from the CPU
    // check do not stop the analysis, so both can report.
    if (compiler.pRoot()) {
        checkCPUOnlyCode(compiler.pRoot(), diagnostics);
        pKernelData = makeShared<KernelData>();
        pKernelData->construct(compiler.globalVariables(), compiler.pRoot(), KernelData::CODE_SOURCE_GENERAL_PURPOSE);
        append(diagnostics, pKernelData->errorsAndWarnings());
    }
    pIntermediate_ = makeShared<GeneralPurposeIntermediate>(compiler.pRoot(), std::move(diagnostics), pKernelData);
}

}  // namespace Tarn::DazedIdarodar
