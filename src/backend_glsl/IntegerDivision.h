#pragma once

namespace Tarn::DazedIdarodar {

class GLSLCodeBuffer;
class TIntermNode;

/// `a / b` and `a /= b` of ints and int vectors are calls of these, overloaded for each size.
inline constexpr char kDivideFunction[] = "_Tarn_Divide";
inline constexpr char kDivideAssignFunction[] = "_Tarn_DivideAssign";

/// Whether the tree divides ints anywhere.
bool dividesIntegers(const TIntermNode& node);

/// Writes the division functions. None of them ever divides by -1: a driver traps on the smallest int divided by
/// -1, at run time or when it folds constants, and would take the host down with it.
void emitIntegerDivisionFunctions(GLSLCodeBuffer& out);

}  // namespace Tarn::DazedIdarodar
