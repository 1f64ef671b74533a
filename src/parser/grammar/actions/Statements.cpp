/*
 * Builds the tree nodes for statement lists, selections, loops and jumps, and reports statements
 * that are misplaced or have the wrong type. The finish functions undo what was entered at the
 * head of a statement: they lower the depth counters in the context and, for while and for loops,
 * leave the scope that beginScopedLoop opened. loopJump and returnStatement read those counters,
 * so they must run while the enclosing statement is still open. A reported problem does not stop
 * the node from being built.
 */
#include "parser/grammar/actions/Statements.h"

#include "parser/Message.h"
#include "parser/SymbolTable.h"
#include "parser/grammar/actions/Types.h"

namespace Tarn::DazedIdarodar {
namespace {

TSourceLoc locOf(const TIntermNodePtr& pNode) {
    return pNode ? pNode->sourceLoc() : TSourceLoc{};
}

// Reverses beginScopedLoop: names declared in the loop head last through the body and end here.
void endScopedLoop(ParseContext& context) {
    context.symbolTable.pop();
    --context.loopDepth;
}

/// What is wrong with returning this from a function of that type, or null.
const char* returnProblem(const TType& returnType, const TIntermTypedPtr& pValue) {
    // Void is settled first, because there a missing value is the correct case. Below, the two
    // types must compare equal as they stand; no conversion is tried.
    if (returnType.getBasicType() == EbtVoid) return pValue ? "void function cannot return a value" : nullptr;
    if (!pValue) return "non-void function must return a value";
    return pValue->getType() == returnType ? nullptr : "function return is not matching type";
}

}  // namespace

TIntermNodePtr beginList(ParseContext& context, const TIntermNodePtr& pFirst) {
    return context.treeBuilder.makeAggregate(pFirst, locOf(pFirst));
}

TIntermNodePtr extendList(ParseContext& context, const TIntermNodePtr& pList, const TIntermNodePtr& pNext) {
    // The list's own location is passed on, so a grown list still points to where it began.
    return context.treeBuilder.growAggregate(pList, pNext, locOf(pList));
}

TIntermNodePtr asSequence(const TIntermNodePtr& pList) {
    // The result of the cast is used without a test, so a list that is not null must be an
    // aggregate.
    if (pList) pList->as<TIntermAggregate>()->setOperator(EOpSequence);
    return pList;
}

TIntermNodePtr finishIf(ParseContext& context, const TIntermTypedPtr& pCondition, const TIntermNodePair& branches,
                        TSourceLoc loc) {
    // The counter must have been raised when the conditional began. A return read after this point
    // no longer counts as inside it.
    --context.conditionalDepth;
    checkBoolean(context, pCondition->getType(), loc);
    return context.treeBuilder.addSelection(pCondition, branches, loc);
}

void beginScopedLoop(ParseContext& context) {
    context.symbolTable.push();
    ++context.loopDepth;
}

TIntermNodePtr finishWhile(ParseContext& context, const TIntermTypedPtr& pCondition, const TIntermNodePtr& pBody,
                           TSourceLoc loc) {
    endScopedLoop(context);
    return context.treeBuilder.addLoop(pBody, pCondition, nullptr, /*bTestFirst=*/true, loc);
}

TIntermNodePtr finishDo(ParseContext& context, const TIntermNodePtr& pBody, const TIntermTypedPtr& pCondition,
                        TSourceLoc loc) {
    // Lowers the counter but pops no scope, so a do loop must not be opened with beginScopedLoop.
    --context.loopDepth;
    return context.treeBuilder.addLoop(pBody, pCondition, nullptr, /*bTestFirst=*/false, loc);
}

TIntermNodePtr finishFor(ParseContext& context, const TIntermNodePtr& pInit, const TIntermNodePair& conditionAndStep,
                         const TIntermNodePtr& pBody, TSourceLoc loc) {
    endScopedLoop(context);
    SyntaxTreeBuilder& builder = context.treeBuilder;
    const TIntermNodePtr pLoop = builder.addLoop(pBody, castNodeToTyped(conditionAndStep.node1),
                                                 castNodeToTyped(conditionAndStep.node2), /*bTestFirst=*/true, loc);
    // The initializer has to run once, ahead of the loop: for (i; c; s) b becomes the sequence i,
    // loop(c, s, b).
    return asSequence(builder.growAggregate(builder.makeAggregate(pInit, loc), pLoop, loc));
}

TIntermNodePtr loopJump(ParseContext& context, TOperator op, TSourceLoc loc) {
    if (context.loopDepth == 0) {
        context.reportParseError(loc,
                                 message(op == EOpBreak ? "break" : "continue", " statement only allowed in loops"));
    }
    return context.treeBuilder.addBranch(op, loc);
}

TIntermNodePtr returnStatement(ParseContext& context, const TIntermTypedPtr& pValue, TSourceLoc loc) {
    if (pValue) context.functionReturnsValue = true;
    // The checks are independent: return 1 in a void function, within a conditional within a loop,
    // gets three reports.
    if (const char* pProblem = returnProblem(*context.currentReturnType, pValue))
        context.reportParseError(loc, pProblem, "return");
    if (context.loopDepth > 0) context.reportParseError(loc, "return not allowed in loops");
    if (context.conditionalDepth > 0) context.reportParseError(loc, "return not allowed in conditionals");
    return context.treeBuilder.addBranch(EOpReturn, pValue, loc);
}

}  // namespace Tarn::DazedIdarodar
