#pragma once

namespace Tarn::DazedIdarodar {

class GLSLCodeBuffer;
class TIntermNode;

/// `asin`, `acos` and `atan` (of one argument or two) of floats and float vectors are calls of these, overloaded for
/// each size.
inline constexpr char kAsinFunction[] = "_Tarn_Asin";
inline constexpr char kAcosFunction[] = "_Tarn_Acos";
inline constexpr char kAtanFunction[] = "_Tarn_Atan";

/// Whether the tree takes an arc sine, arc cosine or arc tangent anywhere.
bool usesInverseTrigonometry(const TIntermNode& node);

/// Writes the functions, which are within a few units in the last place: a driver's own can be off by a thousand
/// times as much, enough to move a pixel across a test that the CPU gets right.
void emitInverseTrigonometryFunctions(GLSLCodeBuffer& out);

}  // namespace Tarn::DazedIdarodar
