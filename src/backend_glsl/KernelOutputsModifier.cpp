/*
 * Points a kernel's body at global temporaries instead of its outputs, then copies them back at
 * each exit. The output ids are gathered first, the uses are renamed next, the copies are inserted
 * after that, and the kernel data is rebuilt last from the changed tree. The copies have to follow
 * the renaming, which would otherwise turn the output on their left into the temporary as well.
 */
#include "backend_glsl/KernelOutputsModifier.h"

#include "backend_utils/BackEndTypeUtils.h"
#include "backend_utils/KernelData.h"
#include "backend_utils/LocalsTraverser.h"
#include "backend_utils/VariableIdTraverser.h"
#include "backend_utils/VariableModifier.h"
#include "kernel/Kernel.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

constexpr char kTemporaryPrefix[] = "temp_";

// Takes the first kernel function under the root; its body is the last child of that node and has
// to be a sequence.
TIntermAggregate& evaluatePixelBody(const TIntermAggregate& root) {
    for (const TIntermNodePtr& pNode : root.getSequence()) {
        if (!isAggregateWithOp(pNode, EOpKernelFunction)) continue;
        const TIntermNodePtr& pBody = pNode->as<TIntermAggregate>()->getSequence().back();
        TARN_CHECK(isAggregateWithOp(pBody, EOpSequence), "pKernelFunc");
        return *pBody->as<TIntermAggregate>();
    }
    TARN_FAIL("pos != modifiedSeq.end()");
}

bool isReturn(const TIntermNodePtr& pStatement) {
    const auto* pBranch = pStatement->as<TIntermBranch>();
    return pBranch && pBranch->getFlowOp() == EOpReturn;
}

// The language allows no return under an if or in a loop, so each one stands in a block.
void insertAtEveryExit(TIntermAggregate& body, const TIntermNode& statement) {
    // Only the first return of a block gets a copy, since nothing after it in that block can run.
    // The search covers direct children, so a return in a nested block is found when that block is
    // visited.
    forEachNode<TIntermAggregate>(body, [&](TIntermAggregate& block) {
        TIntermSequence& statements = block.getSequence();
        const auto firstReturn = std::ranges::find_if(statements, isReturn);
        if (firstReturn != statements.end()) statements.insert(firstReturn, statement.clone());
    });
    // Serves the path that runs off the end of the body. Each place gets its own clone, so that no
    // node hangs in the tree twice.
    body.getSequence().push_back(statement.clone());
}

SharedPtr<KernelData> analyzeAgain(const Kernel& kernel) {
    // This refers into the data that the kernel holds now, so the new data must be complete before
    // setKernelData replaces it.
    const KernelData& before = *kernel.pKernelData();
    ParameterDataList globals = unsampledCopies(before.globals());
    for (const auto& [id, pSymbol] : LocalsTraverser(kernel.pRoot(), EvqGlobal)) {
        globals.push_back(makeShared<ParameterData>(pSymbol->getName(), "", getVornikType(pSymbol), id,
                                                    ParameterData::QUALIFIER_INOUT,
                                                    ParameterData::CLASSIFICATION_REWRITTEN));
    }

    const auto pAfter = makeShared<KernelData>();
    pAfter->construct(unsampledCopies(before.internalMutablePerPixelVariables()), std::move(globals),
                      unsampledCopies(before.dependents()), unsampledCopies(before.outputs()), kernel.pRoot(),
                      kernel.name());
    return pAfter;
}

}  // namespace

void modifyKernelOutputs(Kernel& kernel) {
    const KernelInterface::OutputMap& outputs = kernel.kernelInterface().outputMap();
    if (outputs.empty()) return;
    const TIntermAggregatePtr pRoot = castNodeToAggregate(kernel.pRoot());
    TARN_CHECK(pRoot, "pRoot");

    TarnSet<TarnString> names;
    for (const auto& [name, output] : outputs) names.insert(name);
    const VariableIdTraverser ids(pRoot, names);
    VariableModifier(pRoot, {EvqGlobalOutput}, names, EvqGlobal, kTemporaryPrefix, ids.maxId());

    TIntermAggregate& body = evaluatePixelBody(*pRoot);
    for (const auto& [name, id] : ids.idMap()) {
        const auto typeWith = [&, channels = outputs.at(name).channels](TQualifier qualifier) {
            return TType(EbtFloat, qualifier, channels);
        };
        const auto pOutput = TIntermSymbol::create(id, name, typeWith(EvqGlobalOutput));
        // The offset and the prefix must be those given to VariableModifier above, or the copy
        // would read a variable that the body never writes. With a maxId of 9, the output with id
        // 4 has the temporary with id 13.
        const auto pTemporary = TIntermSymbol::create(id + ids.maxId(), kTemporaryPrefix + name, typeWith(EvqGlobal));
        insertAtEveryExit(body, *TIntermBinary::create(EOpAssign, typeWith(EvqTemporary), pOutput, pTemporary));
    }
    kernel.setKernelData(analyzeAgain(kernel));
}

}  // namespace Tarn::DazedIdarodar
