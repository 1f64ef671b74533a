#pragma once

#include "common/ConstUnion.h"
#include "common/TOperator.h"
#include "tarnir/model/Utils.h"
#include "tarnir/model/values/ConstantValue.h"
#include "tarnir/model/values/Instruction.h"

/// From the syntax tree's operators and constants to the IR's.
namespace Tarn::DazedIdarodar::ir::Utils {

using ScalarConstants = TarnVector<SharedPtr<ConstantAtomicValue>>;

/// Throws for the operators that take more than an opcode to convert: indexing, sampling, assignments and the like.
Instruction::Opcode translateOperation(TOperator op);

/// Reads one element of a vector or an array, or one column of a matrix.
Instruction::Opcode getIndexingInstruction(const TypePtr& pType);

/// Builds a vector, a matrix or a region from its parts.
Instruction::Opcode getConstructorInstruction(const TypePtr& pType);

SharedPtr<ConstantAtomicValue> generateConstantScalar(const constUnion& value, const ModulePtr& pModule);
SharedPtr<ConstantVectorValue> generateConstantVector(const ScalarConstants& initializers,
                                                      const SharedPtr<VectorType>& pVectorType,
                                                      const ModulePtr& pModule);
/// Takes the initializers column by column.
SharedPtr<ConstantMatrixValue> generateConstantMatrix(const ScalarConstants& initializers,
                                                      const SharedPtr<MatrixType>& pMatrixType,
                                                      const ModulePtr& pModule);

std::size_t numInputImages(const ModulePtr& pModule);

/// A variable's twin for another module, which does not list it yet. The function may be empty.
ValuePtr createClone(const ValuePtr& pVal, const FunctionPtr& pTargetFunction, const ModulePtr& pTargetModule);

}  // namespace Tarn::DazedIdarodar::ir::Utils
