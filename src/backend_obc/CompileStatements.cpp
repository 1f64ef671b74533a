// The order of a program: its declarations, then the statements of evaluatePixel.

#include "backend_obc/NodeCompilers.h"
#include "backend_utils/LocalsTraverser.h"
#include "kernel/KernelInterface.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::obc {
namespace {

void compileStatement(OBCCompilerState& state, const TIntermNodePtr& pNode);

void compileIf(OBCCompilerState& state, const TIntermSelection& node) {
    // A player may read the condition again at the else, so the blocks must leave its registers alone.
    OBCValue condition = compileExpression(state, *node.getCondition());
    for (const TIntermNodePtr& pBlock : {node.getTrueBlock(), node.getFalseBlock()}) {
        if (pBlock) condition = keptFrom(state, condition, *pBlock);
    }
    emitIf(state.program(), condition);
    compileStatement(state, node.getTrueBlock());
    if (node.getFalseBlock()) {
        emitElse(state.program());
        compileStatement(state, node.getFalseBlock());
    }
    emitEndif(state.program());
}

void compileStatement(OBCCompilerState& state, const TIntermNodePtr& pNode) {
    if (!pNode) return;
    if (isAggregateWithOp(pNode, EOpSequence)) {
        for (const TIntermNodePtr& pChild : pNode->as<TIntermAggregate>()->getSequence())
            compileStatement(state, pChild);
        return;
    }
    state.compileAt(pNode->sourceLoc());
    if (const auto* pIf = pNode->as<TIntermSelection>(); pIf && pIf->getBasicType() == EbtVoid) {
        compileIf(state, *pIf);
    } else {
        compileExpression(state, *pNode);
    }
}

void declareGlobal(OBCCompilerState& state, const TIntermSymbol& symbol, const KernelInterface& kernelInterface) {
    const TarnString& name = symbol.getName();
    state.compileAt(symbol.sourceLoc());
    if (symbol.isSampler())
        return writeTextureRecord(state.program(), name, state.declareTexture(symbol.getId()), symbol.getNominalSize());

    const OBCValue& value = state.declareVariable(symbol.getId(), symbol.getType());
    const Qualifier qualifier = symbol.getQualifier() == EvqGlobalParameter ? Qualifier::in : Qualifier::out;
    writeParameterRecord(state.program(), name, qualifier, typeCode(symbol.getType()), value);

    const KernelInterface::ParameterMap& parameters = kernelInterface.parameterMap();
    if (const auto found = parameters.find(name); found != parameters.end())
        writeMetadataRecords(state.program(), found->second.metadata(), Tag::parameterMetadata);
}

/// The tree must hold no other function, as there is no instruction that could call one.
const TIntermNodePtr& bodyOfEvaluatePixel(const TIntermNodePtr& pRoot) {
    TARN_CHECK(pRoot, "pRoot");
    TARN_CHECK(isAggregateWithOp(pRoot, EOpSequence), "pNode->getOp() == EOpSequence");
    const TIntermSequence& functions = pRoot->as<TIntermAggregate>()->getSequence();
    TARN_CHECK(functions.size() == 1, "seq.size() == 1");
    const auto* pFunction = functions.front()->as<TIntermAggregate>();
    TARN_CHECK(pFunction, "pFunction");

    const TIntermSequence& paramsAndBody = pFunction->getSequence();
    TARN_CHECK(!paramsAndBody.empty(), "paramsAndBody.size() >= 1");
    TARN_CHECK(paramsAndBody.size() == 2, "paramsAndBody.size() == 2");
    TARN_CHECK(castNodeToAggregate(paramsAndBody.back()), "pBody");
    return paramsAndBody.back();
}

}  // namespace

void compileKernelToByteCode(OBCCompilerState& state, const TIntermNodePtr& pRoot,
                             const KernelInterface& kernelInterface) {
    const TIntermNodePtr& pBody = bodyOfEvaluatePixel(pRoot);

    writeVersionRecord(state.program());
    writeNameRecords(state.program(), kernelInterface.name());
    writeMetadataRecords(state.program(), kernelInterface.kernelMetadata(), Tag::kernelMetadata);
    if (kernelInterface.callsOutCoord())
        writeParameterRecord(state.program(), "_OutCoord", Qualifier::in, TypeCode::float2, state.declareOutCoord());
    for (const auto& [id, pSymbol] : LocalsTraverser(pBody, EvqGlobalInput, EvqGlobalOutput, EvqGlobalParameter))
        declareGlobal(state, *pSymbol, kernelInterface);

    compileStatement(state, pBody);
}

}  // namespace Tarn::DazedIdarodar::obc
