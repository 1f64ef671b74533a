#pragma once

#include "parser/SymbolTable.h"
#include "parser/grammar/ParseContext.h"
#include "parser/tree/SyntaxTreeBuilder.h"

namespace Tarn::DazedIdarodar {

/// A call as far as it has been read.
struct Call {
    TFunctionPtr pSignature;     ///< The name and the arguments' types; for a constructor, its type and operator too.
    TIntermTypedPtr pArguments;  ///< Null, the one argument, or a list of several.
};

Call beginCall(ParseContext& context, const TarnString& name, TSourceLoc loc);
Call beginLibraryCall(ParseContext& context, const TarnString& library, const TarnString& name, TSourceLoc loc);
void addArgument(ParseContext& context, Call& call, const TIntermTypedPtr& pArgument, TSourceLoc loc);

/// Turns the call into `object.call()`. The one method is an array's `length`.
void makeMethodCall(ParseContext& context, Call& call, const TIntermTypedPtr& pObject, TSourceLoc loc);

/// The node of a complete call. Null, after a report, when the parse cannot go on.
TIntermTypedPtr finishCall(ParseContext& context, const Call& call, TSourceLoc loc);

}  // namespace Tarn::DazedIdarodar
