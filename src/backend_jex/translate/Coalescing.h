#pragma once

#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar {

/// Groups of local variables and loads from them that can share their registers, so that the copies among them do
/// nothing. Generated code keeps every register in memory between blocks, and so a single copy at the top of a loop
/// doubles the time that a value takes from one round to the next.
TarnVector<TarnVector<const ir::Value*>> coalesceCopies(const ir::BasicBlockVector& blocks);

}  // namespace Tarn::DazedIdarodar
