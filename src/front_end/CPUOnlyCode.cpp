/*
 * Walks the function definitions at the top level of a tree and reports what the CPU cannot
 * translate. For each function it looks at the return type, then the parameters, then each
 * expression of the body. An error does not end the walk, so one run reports the problems of all
 * functions, and the caller learns of them only through the diagnostics. One checker serves the
 * whole tree and carries the set of reported locals from function to function.
 */
#include "front_end/CPUOnlyCode.h"

#include "backend_utils/IntermediateUtils.h"
#include "parser/tree/Nodes.h"
#include "parser/tree/Traverser.h"

namespace Tarn::DazedIdarodar {

namespace {

bool isImageRef(const TIntermTyped& node) {
    return node.getBasicType() == EbtImageRef;
}

/// Region functions receive the input in question as an imageRef: nothing else holds one.
bool takesImageRefs(TOperator function) {
    return function == EOpNeededFunction || function == EOpChangedFunction;
}

class Checker {
public:
    explicit Checker(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}

    void checkFunction(TIntermAggregate& function) {
        // Set before any check, because `error` puts it into each message.
        function_ = function.getName();
        const TIntermSequence& parts = function.getSequence();
        if (function.getOp() == EOpFunction && isImageRef(function)) {
            const TarnString& signature = function.getName();
            error(function,
                  "'" + signature.substr(0, signature.find('(')) + "' : a function cannot return an imageRef");
        }
        if (!parts.empty()) checkParameters(function.getOp(), *parts[0]);
        // The first part holds the parameters, the second the body, which may be absent or null.
        if (parts.size() < 2 || !parts[1]) return;
        forEachNode<TIntermTyped>(*parts[1], [this](TIntermTyped& node) { checkExpression(node); });
    }

private:
    void checkParameters(TOperator function, TIntermNode& parameters) {
        forEachNode<TIntermSymbol>(parameters, [&](const TIntermSymbol& parameter) {
            // The CPU passes no array to a function.
            if (parameter.isArray()) error(parameter, "'" + parameter.getName() + "' : arrays cannot be parameters");
            if (isImageRef(parameter) && !takesImageRefs(function)) {
                error(parameter, "'" + parameter.getName() + "' : imageRef cannot be a parameter of this function");
            }
        });
    }

    // Looks at this one node only; `forEachNode` brings the nested ones here in turn.
    void checkExpression(const TIntermTyped& node) {
        if (const auto* pSymbol = node.as<TIntermSymbol>()) {
            if (pSymbol->getQualifier() == EvqTemporary && isImageRef(*pSymbol) &&
                locals_.insert(pSymbol->getId()).second) {
                error(node, "'" + pSymbol->getName() + "' : imageRef cannot be a local variable");
            }
        } else if (const auto* pUnary = node.as<TIntermUnary>(); pUnary && pUnary->isIncrementOrDecrement()) {
            const TIntermTyped& operand = *pUnary->getOperand();
            // `f++` on a float passes. `v.x++` fails because its operand is no symbol, `v++` on a
            // float2 because its size is 2.
            if (!operand.as<TIntermSymbol>() || operand.getSize() != 1) {
                error(node, "only a whole scalar variable can be incremented or decremented");
            }
        } else if (const auto* pBinary = node.as<TIntermBinary>()) {
            const bool bCompares = pBinary->getOp() == EOpEqual || pBinary->getOp() == EOpNotEqual;
            if (bCompares && pBinary->getLeft()->getType().isRegion()) error(node, "regions cannot be compared");
        } else if (const auto* pCall = node.as<TIntermAggregate>(); pCall && pCall->getOp() == EOpFunctionCall) {
            checkArguments(*pCall);
        }
    }

    void checkArguments(const TIntermAggregate& call) {
        const TarnVector<TQualifier>& directions = call.getQualifierList();
        const TIntermSequence& arguments = call.getSequence();
        // The list of directions may be shorter than the arguments; those beyond its end are
        // passed over.
        for (size_t i = 0; i < arguments.size() && i < directions.size(); ++i) {
            if (directions[i] != EvqOut && directions[i] != EvqInOut) continue;
            const auto* pSymbol = arguments[i]->as<TIntermSymbol>();
            // What is written back needs a whole variable: `v.x` is a binary node and ends up
            // here, as does any other argument that is not a plain symbol.
            if (!pSymbol) {
                error(*arguments[i],
                      "cannot pass a component or element into a in/out or out param for a function call");
            } else if (pSymbol->getQualifier() == EvqIn || pSymbol->getQualifier() == EvqConstParameter) {
                error(*arguments[i], "cannot pass an in parameter into a in/out or out param for a function call");
            }
        }
    }

    void error(const TIntermNode& node, TarnString message) {
        reportError(diagnostics_, node.sourceLoc(), messageInFunction(function_, message));
    }

    Diagnostics& diagnostics_;
    std::string_view function_;  ///< The signature of the one being checked.
    TarnSet<int> locals_;        ///< Those reported, so that each is reported once.
};

}  // namespace

void checkCPUOnlyCode(const TIntermNodePtr& pRoot, Diagnostics& diagnostics) {
    Checker checker(diagnostics);
    // The root must be an aggregate. Its children may be null or something other than a function
    // definition, and those are skipped.
    for (const TIntermNodePtr& pNode : pRoot->as<TIntermAggregate>()->getSequence()) {
        auto* pFunction = pNode ? pNode->as<TIntermAggregate>() : nullptr;
        if (pFunction && pFunction->isFunctionDefinition()) checker.checkFunction(*pFunction);
    }
}

}  // namespace Tarn::DazedIdarodar
