#include "backend_utils/KernelData.h"
#include "backend_utils/VariableIdTraverser.h"
#include "common/Constants.h"
#include "concatenation/ConcatenateUtils.h"
#include "concatenation/Concatenation.h"
#include "concatenation/PrependCode.h"
#include "concatenation/Rebuild.h"
#include "concatenation/SampleTreatment.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

const char* nameOf(PrependOpcode op) {
    switch (op) {
        case PreMultiply: return "PreMultiply";
        case UnpreMultiply: return "UnpreMultiply";
        case Swizzle: return "Swizzle";
    }
    TARN_FAIL("unsupported prepend op code");
}

bool usesReservedName(TIntermNode& root) {
    bool bFound = false;
    forEachNode<TIntermSymbol>(root, [&](const TIntermSymbol& symbol) {
        for (const char* name : {PrependCode::kPixelName, PrependCode::kSwizzleName, PrependCode::kSwizzleMatrixName}) {
            bFound = bFound || symbol.getName() == name;
        }
    });
    return bFound;
}

void insertPrependCode(TIntermAggregate& root, PrependCode& code) {
    for (const TIntermNodePtr& pNode : root.getSequence()) {
        auto* pFunction = pNode->as<TIntermAggregate>();
        TARN_CHECK(pFunction, "pFunction");
        insertPrependCodeInSequence(bodyOf(*pFunction).getSequence(), code);
    }
    if (code.helper()) root.getSequence().insert(root.getSequence().begin(), code.helper());
}

void insertSwizzleMatrixCode(TIntermAggregate& root, const PrependCode& code) {
    if (!findDefinition(root, EOpEvaluateDependentsFunction)) {
        root.getSequence().push_back(makeFunctionNode(
            EOpEvaluateDependentsFunction, TarnString(Constants::evaluateDependentsFunctionName_) + '(', TType(EbtVoid),
            {makeAggregate(EOpParameters, {}), makeAggregate(EOpSequence, {})}));
    }
    // At the top, where no return can skip it.
    TIntermSequence& statements = bodyOf(*findDefinition(root, EOpEvaluateDependentsFunction)).getSequence();
    const TIntermSequence matrixCode = code.buildSwizzleMatrixCode();
    statements.insert(statements.begin(), matrixCode.begin(), matrixCode.end());
}

void addSwizzleVariables(KernelInterface::Fields& fields, KernelVariables& variables, const PrependCode& code) {
    const ParameterDataPtr pMatrix = recordOf(*code.swizzleMatrix(), ParameterData::CLASSIFICATION_DEPENDENT);
    variables.dependents.push_back(pMatrix);
    fields.dependentMap.try_emplace(pMatrix->name(), pMatrix->type());
    fields.perPixelFunctionsDependentMap.try_emplace(pMatrix->name(), pMatrix->type());
    fields.orderedDependents.push_back(pMatrix->name());

    const ParameterDataPtr pSwizzle = recordOf(*code.swizzleVar(), ParameterData::CLASSIFICATION_GLOBAL);
    variables.globals.push_back(pSwizzle);
    fields.parameterMap.try_emplace(pSwizzle->name(), pSwizzle->name(), pSwizzle->type(), Metadata());
    fields.orderedParameters.push_back(pSwizzle->name());
}

SharedPtr<Kernel> prependOperation(const Kernel& kernel, PrependOpcode op) {
    KernelInterface kernelInterface = kernel.kernelInterface();
    const KernelInterface::InputMap& inputs = kernelInterface.inputMap();
    TARN_CHECK(!inputs.empty() && inputs.begin()->second.channels == PrependCode::kChannels,
               "nChannels_ == 4: a step goes before an input of four channels");
    kernelInterface.edit().name.insert(0, nameOf(op));

    const KernelData& data = *kernel.pKernelData();
    KernelVariables variables{unsampledCopies(data.internalMutablePerPixelVariables()), unsampledCopies(data.globals()),
                              unsampledCopies(data.dependents()), unsampledCopies(data.outputs())};

    const TIntermAggregatePtr pRoot = castNodeToAggregate(kernel.pRoot())->clone();
    PrependCode code(op, VariableIdTraverser(pRoot).maxId());
    insertPrependCode(*pRoot, code);
    if (op == Swizzle) {
        insertSwizzleMatrixCode(*pRoot, code);
        addSwizzleVariables(kernelInterface.edit(), variables, code);
    }
    return rebuildKernelFromTree(pRoot, std::move(kernelInterface), variables);
}

}  // namespace

SharedPtr<Kernel> prepend(const SharedPtr<Kernel>& pKernel, PrependOpcode op) {
    TARN_CHECK(pKernel, "pKernel");
    if (pKernel->pRoot() && usesReservedName(*pKernel->pRoot())) {
        pKernel->appendErrorWarning({0, 0, "multiple prepending operation not allowed.", Error});
        return pKernel;
    }
    TARN_CHECK(pKernel->isValid(), "pK->isValid(): only a valid kernel takes a step");
    return prependOperation(*pKernel, op);
}

}  // namespace Tarn::DazedIdarodar
