#pragma once

#include "parser/grammar/actions/Declarations.h"

namespace Tarn::DazedIdarodar {

// A function is read in this order: its header, its parameters, the end of its prototype, and perhaps its body.

TFunctionPtr beginFunction(ParseContext& context, const TPublicType& returnType, const TarnString& name,
                           TSourceLoc loc);

TParameter makeParameter(ParseContext& context, const TPublicType& type, const Declarator& declarator);
/// `qualifier` is the one written before `in`, `out` or `inout`, or `EvqTemporary` when there is none.
void checkParameterQualifiers(ParseContext& context, TParameter& parameter, TQualifier qualifier, TQualifier direction,
                              TSourceLoc loc);
/// A first parameter of type void stands for an empty list.
void addFirstParameter(ParseContext& context, TFunction& function, const TParameter& parameter, TSourceLoc loc);
void addNextParameter(ParseContext& context, TFunction& function, TSourceLoc commaLoc, const TParameter& parameter,
                      TSourceLoc loc);

void declareFunction(ParseContext& context, const TFunctionPtr& pFunction, TSourceLoc loc);

/// Opens the function's scope and declares the parameters in it. Returns their node.
TIntermNodePtr beginFunctionBody(ParseContext& context, const TFunction& function, TSourceLoc loc);
TIntermNodePtr finishFunction(ParseContext& context, const TFunction& function, const TIntermNodePtr& pParameters,
                              const TIntermNodePtr& pBody, TSourceLoc loc);

}  // namespace Tarn::DazedIdarodar
