#include "concatenation/Rebuild.h"

#include "backend_utils/BackEndTypeUtils.h"
#include "backend_utils/KernelData.h"
#include "front_end/DefaultSemanticAnalyzer.h"
#include "front_end/KernelInterfaceBuilder.h"
#include "kernel/ParseTreeSplitter.h"
#include "parser/tree/Nodes.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

// Images are never renamed, so one may meet a namesake, and the back ends would take the one for the other.
void checkNamesDiffer(const KernelVariables& variables) {
    TarnHashSet<std::string_view> names;
    for (const auto* pList : {&variables.internals, &variables.globals, &variables.dependents, &variables.outputs}) {
        for (const ParameterDataPtr& pRecord : *pList) {
            TARN_CHECK(names.insert(pRecord->name()).second, "two variables would be named '" + pRecord->name() + "'");
        }
    }
}

}  // namespace

ParameterDataPtr recordOf(const TIntermSymbol& variable, ParameterData::ParameterClassification classification) {
    return makeShared<ParameterData>(variable.getName(), "", getVornikType(variable.getType()), variable.getId(),
                                     ParameterData::QUALIFIER_INOUT, classification);
}

SharedPtr<Kernel> rebuildKernelFromTree(const TIntermNodePtr& pRoot, KernelInterface kernelInterface,
                                        const KernelVariables& variables) {
    checkNamesDiffer(variables);
    const ParseTreeSplitter trees(pRoot);
    const TIntermNodePtr& pPerPixelTree = trees.pPerPixelFunctionsParseTree();
    Diagnostics diagnostics;
    TARN_CHECK(DefaultSemanticAnalyzer(diagnostics, pPerPixelTree).isValid(), "errorsAndWarnings.empty()");

    const auto pKernelData = makeShared<KernelData>();
    pKernelData->construct(variables.internals, variables.globals, variables.dependents, variables.outputs, pRoot,
                           kernelInterface.name());
    for (const ErrorWarningInfo& info : pKernelData->errorsAndWarnings()) TARN_CHECK(!isError(info), info.message);

    buildPerPixelFunctionsMaps(kernelInterface, pPerPixelTree);
    return Kernel::create(std::move(kernelInterface), pRoot, pPerPixelTree, trees.pPerFrameFunctionsParseTree(), {},
                          pKernelData);
}

}  // namespace Tarn::DazedIdarodar
