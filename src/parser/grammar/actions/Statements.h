#pragma once

#include "parser/grammar/ParseContext.h"
#include "parser/tree/SyntaxTreeBuilder.h"

namespace Tarn::DazedIdarodar {

/// What a statement or declaration that makes no code yields.
inline const TIntermNodePtr kNoNode;

// Lists of statements or top-level declarations. A list of nothing is null.
TIntermNodePtr beginList(ParseContext& context, const TIntermNodePtr& pFirst);
TIntermNodePtr extendList(ParseContext& context, const TIntermNodePtr& pList, const TIntermNodePtr& pNext);
/// Closes a list, so that nothing more is appended to it.
TIntermNodePtr asSequence(const TIntermNodePtr& pList);

TIntermNodePtr finishIf(ParseContext& context, const TIntermTypedPtr& pCondition, const TIntermNodePair& branches,
                        TSourceLoc loc);

/// The head and the body of a `while` or `for` loop share one scope.
void beginScopedLoop(ParseContext& context);
TIntermNodePtr finishWhile(ParseContext& context, const TIntermTypedPtr& pCondition, const TIntermNodePtr& pBody,
                           TSourceLoc loc);
TIntermNodePtr finishDo(ParseContext& context, const TIntermNodePtr& pBody, const TIntermTypedPtr& pCondition,
                        TSourceLoc loc);
TIntermNodePtr finishFor(ParseContext& context, const TIntermNodePtr& pInit, const TIntermNodePair& conditionAndStep,
                         const TIntermNodePtr& pBody, TSourceLoc loc);

/// `break` or `continue`.
TIntermNodePtr loopJump(ParseContext& context, TOperator op, TSourceLoc loc);
/// `pValue` is null for a bare `return`.
TIntermNodePtr returnStatement(ParseContext& context, const TIntermTypedPtr& pValue, TSourceLoc loc);

}  // namespace Tarn::DazedIdarodar
