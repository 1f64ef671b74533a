// The order of a program: its declarations, then the statements of evaluatePixel, with those of each function that it
// calls in the call's place.

#include "backend_obc/NodeCompilers.h"
#include "backend_utils/LocalsTraverser.h"
#include "kernel/KernelInterface.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::obc {
namespace {

/// The bodies of the functions that evaluatePixel may call, by name. Only a fused kernel calls one, to run its first
/// kernel's per-pixel code, which takes and returns nothing; there is no instruction that could call it.
using Parts = TarnHashMap<TarnString, TIntermNodePtr>;

void compileStatement(OBCCompilerState& state, const Parts& parts, const TIntermNodePtr& pNode);

void compileIf(OBCCompilerState& state, const Parts& parts, const TIntermSelection& node) {
    // A player may read the condition again at the else, so the blocks must leave its registers alone.
    OBCValue condition = compileExpression(state, *node.getCondition());
    for (const TIntermNodePtr& pBlock : {node.getTrueBlock(), node.getFalseBlock()}) {
        if (pBlock) condition = keptFrom(state, condition, *pBlock);
    }
    emitIf(state.program(), condition);
    compileStatement(state, parts, node.getTrueBlock());
    if (node.getFalseBlock()) {
        emitElse(state.program());
        compileStatement(state, parts, node.getFalseBlock());
    }
    emitEndif(state.program());
}

void compileStatement(OBCCompilerState& state, const Parts& parts, const TIntermNodePtr& pNode) {
    if (!pNode) return;
    if (isAggregateWithOp(pNode, EOpSequence)) {
        for (const TIntermNodePtr& pChild : pNode->as<TIntermAggregate>()->getSequence())
            compileStatement(state, parts, pChild);
        return;
    }
    if (const auto* pCall = pNode->as<TIntermAggregate>(); pCall && pCall->getOp() == EOpFunctionCall) {
        const auto part = parts.find(pCall->getName());
        TARN_CHECK(!pCall->isUserDefined() && part != parts.end(), "Only a fused kernel's own calls are compiled");
        return compileStatement(state, parts, part->second);
    }
    state.compileAt(pNode->sourceLoc());
    if (const auto* pIf = pNode->as<TIntermSelection>(); pIf && pIf->getBasicType() == EbtVoid) {
        compileIf(state, parts, *pIf);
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

/// The body of evaluatePixel; the other functions of the tree go into `parts`.
const TIntermNodePtr& bodyOfEvaluatePixel(const TIntermNodePtr& pRoot, Parts& parts) {
    TARN_CHECK(pRoot, "pRoot");
    TARN_CHECK(isAggregateWithOp(pRoot, EOpSequence), "pNode->getOp() == EOpSequence");
    const TIntermNodePtr* ppBody = nullptr;
    for (const TIntermNodePtr& pNode : pRoot->as<TIntermAggregate>()->getSequence()) {
        const auto* pFunction = pNode->as<TIntermAggregate>();
        TARN_CHECK(pFunction, "pFunction");
        const TIntermSequence& paramsAndBody = pFunction->getSequence();
        TARN_CHECK(!paramsAndBody.empty(), "paramsAndBody.size() >= 1");
        if (pFunction->getOp() != EOpKernelFunction) {
            TARN_CHECK(castNodeToAggregate(paramsAndBody.front())->getSequence().empty(),
                       "The called function takes and returns nothing");
            parts.try_emplace(pFunction->getName(), paramsAndBody.size() == 2 ? paramsAndBody.back() : nullptr);
            continue;
        }
        TARN_CHECK(!ppBody, "seq.size() == 1");
        TARN_CHECK(paramsAndBody.size() == 2, "paramsAndBody.size() == 2");
        TARN_CHECK(castNodeToAggregate(paramsAndBody.back()), "pBody");
        ppBody = &paramsAndBody.back();
    }
    TARN_CHECK(ppBody, "pFunction");
    return *ppBody;
}

}  // namespace

void compileKernelToByteCode(OBCCompilerState& state, const TIntermNodePtr& pRoot,
                             const KernelInterface& kernelInterface) {
    Parts parts;
    const TIntermNodePtr& pBody = bodyOfEvaluatePixel(pRoot, parts);

    writeVersionRecord(state.program());
    writeNameRecords(state.program(), kernelInterface.name());
    writeMetadataRecords(state.program(), kernelInterface.kernelMetadata(), Tag::kernelMetadata);
    if (kernelInterface.callsOutCoord())
        writeParameterRecord(state.program(), "_OutCoord", Qualifier::in, TypeCode::float2, state.declareOutCoord());
    for (const auto& [id, pSymbol] : LocalsTraverser(pRoot, EvqGlobalInput, EvqGlobalOutput, EvqGlobalParameter))
        declareGlobal(state, *pSymbol, kernelInterface);

    compileStatement(state, parts, pBody);
}

}  // namespace Tarn::DazedIdarodar::obc
