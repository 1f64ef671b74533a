#pragma once

#include <string_view>

#include "common/TOperator.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

/// Small questions about syntax-tree nodes.
inline namespace IntermediateUtils {

/// The number of operands of an operator or a built-in maths function.
int nOperands(TOperator op);

/// Whether evaluating the expression may write a variable. Any call of a user function is taken to.
bool isSideEffecting(const TIntermTypedPtr& pExpression);

bool isFunctionDefinition(const TIntermNodePtr& pNode);
bool isVectorSwizzle(const TIntermNodePtr& pNode);

/// The components that a swizzle selects (0 for x to 3 for w), in the order written.
TarnVector<int> swizzleComponents(const TIntermBinary& swizzle);
TIntermBinaryPtr makeSwizzle(const TIntermTypedPtr& pVector, const TarnVector<int>& components);

/// The name in a function's signature, without the parameter codes.
std::string_view plainFunctionName(std::string_view signature);

/// The library whose function a signature or a name names; empty for a kernel's or a program's own.
std::string_view libraryOfFunction(std::string_view signature);
/// A message about the text of a function. Of a library's function it begins by naming the library, for a kernel's
/// compile then gives the library's line.
TarnString messageInFunction(std::string_view signature, std::string_view message);

/// The signature with an underscore for each of its punctuation marks.
TarnString signatureIdentifier(std::string_view signature);

}  // namespace IntermediateUtils
}  // namespace Tarn::DazedIdarodar
