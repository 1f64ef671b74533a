#pragma once

namespace Tarn::DazedIdarodar {

class Kernel;

/// Spells out the order of evaluation where it matters, then moves computed values out from under swizzles into new
/// temporaries, assigned just before their statement, in a clone's per-pixel tree. Where that could change what is
/// evaluated, or in which order, the swizzle stays.
void prepareParseTreeForGLSL(Kernel& kernel);

}  // namespace Tarn::DazedIdarodar
