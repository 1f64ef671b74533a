#pragma once

#include "backend_obc/OBCPerPixelCompiledFunctions.h"
#include "support/Roads.h"

// A stand-in for the player of Ostrel byte code. It shares no table or decoder with the library, so that a mistake
// in the encoding does not cancel out.

namespace Tarn::Test {

/// Takes only the size and the inputs from the scene. Parameters have the defaults that the program's metadata gives.
Pixels playByteCode(const DazedIdarodar::OBCProgram& program, const Scene& scene = {});

}  // namespace Tarn::Test
