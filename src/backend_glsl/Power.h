#pragma once

namespace Tarn::DazedIdarodar {

class GLSLCodeBuffer;
class TIntermNode;

/// `pow` of floats and float vectors is a call of this, overloaded for each size.
inline constexpr char kPowFunction[] = "_Tarn_Pow";

/// Whether the tree takes a power anywhere.
bool takesPowers(const TIntermNode& node);

/// Writes the functions, which give the CPU's results for a zero or negative base, where a driver's own `pow` is free
/// to give anything: llvmpipe's gives 0 for a zero base and every exponent, and NaN for -2 to the power 3.
void emitPowerFunctions(GLSLCodeBuffer& out);

}  // namespace Tarn::DazedIdarodar
