#pragma once

#include <map>
#include <string>
#include <vector>

#include "tarnir/model/Forward.h"

namespace Tarn::Test {

/// The components of a value of any type: matrices by column, bools as 0 and 1.
using Components = std::vector<double>;
using Globals = std::map<std::string, Components>;

/// Runs a function without arguments, at any stage of the pipeline, by following its jumps. It knows enough opcodes
/// to tell whether values flow as they should. Globals that are not given start as zeros, and an image is given as
/// its one colour. Returns all the globals; throws on an integer division by zero and on a value never computed.
Globals evaluate(const DazedIdarodar::ir::ModulePtr& pModule, const char* functionName, Globals globals);

}  // namespace Tarn::Test
