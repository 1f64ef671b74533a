#pragma once

#include <span>

#include "JexShaderCompiler/runtime/DataBlocks.h"
#include "common/Type.h"
#include "platform/data_flow/ParameterBase.h"

// Parameters into registers and back. A scalar or a vector takes one register, a matrix one for each column and an
// array one for each element; a region is a float4. Bools are the integers 0 and 1, and unused words are zero.

namespace Tarn::DazedIdarodar {

/// The language's type of the value; `UNKNOWN` for one that no register can hold.
Type typeOfParameter(const DataFlow::ParameterPtr& pParameter);

TarnVector<JEXScalarRegister> registersOf(const DataFlow::ParameterPtr& pParameter);

/// A parameter of that type, with the value in the registers; all zeros when there are none.
DataFlow::ParameterPtr ConstructParameterFromAddress(const TarnString& name, const Type& type,
                                                     const JEXScalarRegister* pRegisters);

/// Writes `count` registers, or a matrix's columns, a line each. `element` is the place of the first in its slot.
void formatRegisterDebugLines(std::ostream& out, Type::BasicType type, const char* name, int reg, int element,
                              const JEXScalarRegister* pRegisters, uint64_t count, const char* comment);

}  // namespace Tarn::DazedIdarodar
