#pragma once

namespace WGFShaderCompiler {

class CDAGContainer;

/// Packed code: sets the masks of every node to the lanes that are really needed of it, and removes the merges and
/// shuffles that change none of those. Anything that rebuilds the container undoes the masks.
void analyzeLanes(CDAGContainer& container);

}  // namespace WGFShaderCompiler
