#pragma once

#include "common/TType.h"
#include "tarnir/model/Forward.h"

// How values of the IR's types lie in registers. A pointer counts as its target: a variable is its registers.

namespace Tarn::DazedIdarodar {

/// Of a vector or a region, of a matrix's column, or of an image's pixel.
uint32_t componentCount(const ir::Type& type);
/// None for void.
uint32_t registerCountOfType(const ir::Type& type);

/// Whether the input and output images, or else the outputs, all have from `fewest` to `most` components.
bool globalsHaveComponentCount(const ir::Module& module, bool bOutputs, uint32_t fewest, uint32_t most);

/// What the components are. Images and references to them are `EbtImageRef`: both are held as the image's index.
TBasicType elementTBasicType(const ir::Type& type);
TType ttypeOf(const ir::Type& type, TQualifier qualifier);

}  // namespace Tarn::DazedIdarodar
