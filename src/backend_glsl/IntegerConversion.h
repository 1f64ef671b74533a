#pragma once

namespace Tarn::DazedIdarodar {

class GLSLCodeBuffer;
class TIntermNode;

/// `int(x)` of floats and float vectors is a call of this, overloaded for each size.
inline constexpr char kIntFunction[] = "_Tarn_Int";

/// Whether the tree converts a float to an int anywhere.
bool convertsFloatsToInts(const TIntermNode& node);

/// Writes the functions, which truncate toward zero, take a float beyond the ints to the nearer end of them and NaN
/// to 0, as the CPU does. GLSL leaves the conversion of such a float undefined, and llvmpipe gives a different answer
/// where it folds a constant, where it runs the conversion and where it turns `float(int(x))` into a truncation.
void emitIntegerConversionFunctions(GLSLCodeBuffer& out);

}  // namespace Tarn::DazedIdarodar
