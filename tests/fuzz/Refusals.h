#pragma once

#include <functional>

#include "parser/tree/NodesFwd.h"

namespace Tarn::Test {

enum class BackEnd { cpu, glsl, byteCode, fusion };

/// Runs a back end's compile of the tree. An `InternalException` is dropped if it is one of that back end's documented
/// refusals of valid language; any other is let out.
void allowingRefusals(BackEnd backEnd, DazedIdarodar::TIntermNode& root, const std::function<void()>& compile);

}  // namespace Tarn::Test
