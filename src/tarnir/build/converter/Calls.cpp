#include <algorithm>
#include <string>
#include <utility>

#include "common/NumberText.h"
#include "parser/tree/Nodes.h"
#include "platform/core/Exceptions.h"
#include "tarnir/build/FrontEndToIRConverter.h"
#include "tarnir/build/InstructionBuilder.h"
#include "tarnir/build/converter/FunctionFrame.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {

// The caller's variables are only names. Whatever the callee can reach must be in storage during the call: the out
// arguments, and the globals that it loads. Those include the globals of its own callees, which it spills in turn.
void FrontEndToIRConverter::walkFunctionCall(const TIntermAggregatePtr& pCall) {
    const TarnString name = getFunctionIdentifier(pCall);
    TARN_CHECK(!isExternalFunction(name), "!SyntaxTreeWalker::isExternalFunction(functionName)");
    const auto found = callees_.find(name);
    TARN_CHECK(found != callees_.end(), "pCalledFunction");
    const Callee& callee = found->second;

    const TIntermSequence& arguments = pCall->getSequence();
    const TarnVector<ArgumentPtr>& parameters = callee.pFunction->arguments();
    // An out or inout argument is read where it stands, but stored only once every argument has been evaluated: in
    // `f(x, g(x))` the later call would otherwise leave its own result where `f` looks for the first `x`.
    TarnVector<std::pair<std::size_t, const Variable*>> passedByAddress;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i < parameters.size() && parameters[i]->type()->isPointer()) {
            passedByAddress.emplace_back(i, &pushSymbolValueToExpressionStack(arguments[i]));
        } else {
            walkExpression(castNodeToTyped(arguments[i]));
        }
    }
    ValueVector operands = pop(arguments.size());
    // A variable passed to more than one of them would give them all one storage: each takes a copy of its own
    // instead, and the copies go back after the call from left to right, so that the rightmost write wins.
    TarnVector<const Variable*> spilled;
    TarnVector<std::pair<Variable, const Variable*>> copiesBack;
    for (const auto& [i, pVariable] : passedByAddress) {
        const auto sharesHome = [&](const auto& other) { return other.second->pHome == pVariable->pHome; };
        ValuePtr pHome = pVariable->pHome;
        if (std::ranges::count_if(passedByAddress, sharesHome) > 1) {
            pHome = copiesBack.emplace_back(pFrame_->allocateCopy(*pVariable), pVariable).first.pHome;
        }
        InstructionBuilder::createStore(operands[i], pHome, getOrGenerateCurrentBasicBlock());
        operands[i] = pHome;
        if (std::ranges::find(spilled, pVariable) == spilled.end()) spilled.push_back(pVariable);
    }
    for (const VariableValuePtr& pGlobal : callee.spilledGlobals) {
        spilled.push_back(&pFrame_->lookupGlobal(pGlobal));
        spill(*spilled.back());
    }

    const InstructionPtr pResult =
        InstructionBuilder::createFunctionCall(callee.pFunction, std::move(operands), getOrGenerateCurrentBasicBlock());
    if (!pResult->type()->isVoid()) push(pResult);
    for (const auto& [copy, pVariable] : copiesBack) {
        reload(copy);
        InstructionBuilder::createStore(pFrame_->getInteriorValue(copy), pVariable->pHome,
                                        getOrGenerateCurrentBasicBlock());
    }
    for (const Variable* pVariable : spilled) reload(*pVariable);
}

const Variable& FrontEndToIRConverter::pushSymbolValueToExpressionStack(const TIntermNodePtr& pArgument) {
    // A fused kernel's tree is a copy, which has no lines.
    const int line = pArgument->sourceLoc().line;
    const TarnString where = line == 0 ? TarnString("a call") : "line " + toText(line);
    const auto* pSymbol = pArgument->as<TIntermSymbol>();
    if (!pSymbol)
        throw BeyondLimitException("In/out parameters must take whole values at present: " + where +
                                   " gives a part of one");
    const Variable& variable = pFrame_->lookupSymbol(*pSymbol);
    if (!variable.hasStorage()) {
        throw BeyondLimitException("the CPU cannot pass an in parameter on as out or inout: " + where + " passes '" +
                                   pSymbol->getName() + "'");
    }
    push(pFrame_->getInteriorValue(variable));
    return variable;
}

void FrontEndToIRConverter::spill(const Variable& variable) {
    InstructionBuilder::createStore(pFrame_->getInteriorValue(variable), variable.pHome,
                                    getOrGenerateCurrentBasicBlock());
}

void FrontEndToIRConverter::reload(const Variable& variable) {
    savePendingReads(variable);
    InstructionBuilder::createLoad(variable.pHome, variable.valueName(), getOrGenerateCurrentBasicBlock());
}

}  // namespace Tarn::DazedIdarodar::ir
