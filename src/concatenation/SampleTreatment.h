#pragma once

#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

class PrependCode;

/// Passes every sample of four channels in the block through the step.
///
/// A sample moves into a variable above its statement wherever that keeps the meaning, because byte code has no calls.
/// Elsewhere it stays, as the argument of the step's helper function.
void insertPrependCodeInSequence(TIntermSequence& statements, PrependCode& code);

}  // namespace Tarn::DazedIdarodar
