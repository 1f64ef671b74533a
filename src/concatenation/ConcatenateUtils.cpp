#include "concatenation/ConcatenateUtils.h"

#include <limits>

#include "backend_utils/IntermediateUtils.h"
#include "parser/tree/Traverser.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

bool isInput(const TIntermNode& node) {
    const auto* pSymbol = node.as<TIntermSymbol>();
    return pSymbol && pSymbol->getQualifier() == EvqGlobalInput;
}

bool isSamplingCall(const TIntermNode& node) {
    const auto* pCall = node.as<TIntermAggregate>();
    return pCall && (pCall->getOp() == EOpSampleLinear || pCall->getOp() == EOpSampleNearest);
}

bool samplesInput(const TIntermNode& node) {
    return isSamplingCall(node) && isInput(*node.as<TIntermAggregate>()->getSequence().front());
}

TIntermAggregate* findDefinition(TIntermAggregate& root, TOperator op) {
    for (const TIntermNodePtr& pNode : root.getSequence()) {
        if (isAggregateWithOp(pNode, op)) return pNode->as<TIntermAggregate>();
    }
    return nullptr;
}

TIntermAggregate& bodyOf(TIntermAggregate& definition) {
    const TIntermSequence& parametersAndBody = definition.getSequence();
    TARN_CHECK(parametersAndBody.size() == 2, "pFunction->getSequence().size() == 2");
    TARN_CHECK(isAggregateWithOp(parametersAndBody.back(), EOpSequence), "pStmts->getOp() == EOpSequence");
    return *parametersAndBody.back()->as<TIntermAggregate>();
}

TIntermAggregatePtr makeAggregate(TOperator op, TIntermSequence children) {
    TIntermAggregatePtr pAggregate = TIntermAggregate::create(op);
    pAggregate->getSequence() = std::move(children);
    return pAggregate;
}

TIntermAggregatePtr makeFunctionNode(TOperator op, TarnString signature, const TType& result,
                                     TIntermSequence children) {
    TIntermAggregatePtr pFunction = makeAggregate(op, std::move(children));
    pFunction->setName(std::move(signature));
    pFunction->setType(result);
    return pFunction;
}

void changeVariableIds(TIntermNode& root, int shift) {
    forEachNode<TIntermSymbol>(root, [&](TIntermSymbol& symbol) {
        TARN_CHECK(shift > 0 && symbol.getId() <= std::numeric_limits<int>::max() - shift,
                   "(pNode->getId() + pCVN->newID_) > pNode->getId()");
        symbol.setId(symbol.getId() + shift);
    });
}

void renameFunctionWithSuffix(TIntermAggregate& function, const TarnString& suffix) {
    TarnString signature = function.getName();
    signature.insert(plainFunctionName(signature).size(), suffix);
    function.setName(std::move(signature));
}

bool isRenamedVariable(const TIntermSymbol& symbol) {
    const TQualifier qualifier = symbol.getQualifier();
    return qualifier == EvqGlobal || qualifier == EvqGlobalParameter || qualifier == EvqGlobalDependent;
}

void renameSymbols(TIntermNode& root, const TarnMap<TarnString, TarnString>& variables, const TarnString& suffix) {
    forEachNode<TIntermSymbol>(root, [&](TIntermSymbol& symbol) {
        if (!isRenamedVariable(symbol)) return;
        const auto name = variables.find(symbol.getName());
        TARN_CHECK(name != variables.end(), "no new name for '" + symbol.getName() + "'");
        symbol.setName(name->second);
    });
    forEachNode<TIntermAggregate>(root, [&](TIntermAggregate& node) {
        if (node.getOp() == EOpFunction || node.getOp() == EOpFunctionCall) renameFunctionWithSuffix(node, suffix);
    });
}

void replaceChildren(TIntermNode& node, const Replacer& replace) {
    const auto replaced = [&]<class Node>(const SharedPtr<Node>& pChild) -> SharedPtr<Node> {
        if (const TIntermTypedPtr pTyped = castNodeToTyped(pChild)) return replace(pTyped);
        return pChild;
    };
    if (auto* pBinary = node.as<TIntermBinary>()) {
        pBinary->setLeft(replaced(pBinary->getLeft()));
        pBinary->setRight(replaced(pBinary->getRight()));
    } else if (auto* pAggregate = node.as<TIntermAggregate>()) {
        for (TIntermNodePtr& pChild : pAggregate->getSequence()) pChild = replaced(pChild);
    } else if (auto* pUnary = node.as<TIntermUnary>()) {
        pUnary->setOperand(replaced(pUnary->getOperand()));
    } else if (auto* pSelection = node.as<TIntermSelection>()) {
        pSelection->setCondition(replaced(pSelection->getCondition()));
        pSelection->setTrueBlock(replaced(pSelection->getTrueBlock()));
        pSelection->setFalseBlock(replaced(pSelection->getFalseBlock()));
    } else if (auto* pLoop = node.as<TIntermLoop>()) {
        pLoop->setCondition(replaced(pLoop->getCondition()));
        pLoop->setBody(replaced(pLoop->getBody()));
        pLoop->setTerminalExpression(replaced(pLoop->getTerminalExpression()));
    } else if (auto* pBranch = node.as<TIntermBranch>()) {
        pBranch->setExpression(replaced(pBranch->getExpression()));
    }
}

void replaceSampling(TIntermNode& root, const TIntermTyped& replacement) {
    const Replacer replace = [&](const TIntermTypedPtr& pNode) {
        return samplesInput(*pNode) ? replacement.clone() : pNode;
    };
    forEachNode<TIntermNode>(root, [&](TIntermNode& node) { replaceChildren(node, replace); });
}

}  // namespace Tarn::DazedIdarodar
