#pragma once

#include "parser/SymbolTable.h"
#include "parser/grammar/ParseContext.h"
#include "parser/tree/SyntaxTreeBuilder.h"

namespace Tarn::DazedIdarodar {

// None of these returns null: after a report they give a stand-in with which checking can go on.

/// A variable's symbol node, or a named constant's value.
TIntermTypedPtr useVariable(ParseContext& context, const TarnString& name, TSourceLoc loc);
TIntermTypedPtr addSymbol(ParseContext& context, const TVariable& variable, TSourceLoc loc);
TIntermTypedPtr literal(ParseContext& context, constUnion value, TSourceLoc loc);
/// A float literal as the scanner reads it: a denormal is a zero of its sign, except in a parameter's metadata.
TIntermTypedPtr literal(ParseContext& context, float value, TSourceLoc loc);

/// An integer literal as the scanner reads it. Its spelling is what a message shows.
struct IntegerLiteral {
    int value;
    const TarnString* spelling;
};
TIntermTypedPtr literal(ParseContext& context, IntegerLiteral value, TSourceLoc loc);

TIntermTypedPtr unary(ParseContext& context, TOperator op, const TIntermTypedPtr& pOperand, TSourceLoc loc);
/// Also a decrement.
TIntermTypedPtr increment(ParseContext& context, TOperator op, const TIntermTypedPtr& pOperand, TSourceLoc loc);
TIntermTypedPtr arithmetic(ParseContext& context, TOperator op, const TIntermTypedPtr& pLeft,
                           const TIntermTypedPtr& pRight, TSourceLoc loc);
/// A comparison or a logical operator.
TIntermTypedPtr predicate(ParseContext& context, TOperator op, const TIntermTypedPtr& pLeft,
                          const TIntermTypedPtr& pRight, TSourceLoc loc);
TIntermTypedPtr conditional(ParseContext& context, const TIntermTypedPtr& pCondition, const TIntermTypedPtr& pTrue,
                            const TIntermTypedPtr& pFalse, TSourceLoc loc);
TIntermTypedPtr assignment(ParseContext& context, TOperator op, const TIntermTypedPtr& pLeft,
                           const TIntermTypedPtr& pRight, TSourceLoc loc);

void checkConstant(ParseContext& context, const TIntermTyped& node);

/// Reports a node that `operation` may not write to. True when it did.
bool checkLValue(ParseContext& context, std::string_view operation, const TIntermTyped& node, TSourceLoc loc);

void reportAssignmentError(ParseContext& context, std::string_view operation, const TIntermTyped& left,
                           const TIntermTyped& right, TSourceLoc loc);

}  // namespace Tarn::DazedIdarodar
