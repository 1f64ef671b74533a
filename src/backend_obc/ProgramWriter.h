#pragma once

#include "backend_obc/OBCInstructionSet.h"
#include "backend_obc/OBCPerPixelCompiledFunctions.h"
#include "backend_obc/OBCValue.h"
#include "common/ParserMetadataEntry.h"

// Each of these appends whole records or one instruction to a program, or throws and appends nothing.

namespace Tarn::DazedIdarodar::obc {

void writeVersionRecord(OBCProgram& program);
void writeNameRecords(OBCProgram& program, std::string_view name);
/// Leaves out entries whose type has no code, such as arrays. Integers keep only their low 16 bits.
void writeMetadataRecords(OBCProgram& program, const Metadata& entries, Tag tag);
void writeParameterRecord(OBCProgram& program, std::string_view name, Qualifier qualifier, TypeCode type,
                          const OBCValue& value);
void writeTextureRecord(OBCProgram& program, std::string_view name, int textureIndex, int nChannels);

/// The operands must have the shapes that the opcode asks for. Of a destination only the mask is encoded.
void emitVectorInstruction(OBCProgram& program, Opcode opcode, const OBCValue& dest, const OBCValue& src);
void emitSelection(OBCProgram& program, const OBCValue& dest, const OBCValue& condition, const OBCValue& first,
                   const OBCValue& second);
void emitSample(OBCProgram& program, Opcode opcode, const OBCValue& dest, const OBCValue& coordinate, int textureIndex);
void emitIf(OBCProgram& program, const OBCValue& condition);
void emitElse(OBCProgram& program);
void emitEndif(OBCProgram& program);
/// The value must fit 16 bits, signed or not.
void emitLoadIntConstant(OBCProgram& program, const OBCValue& dest, int value);
void emitLoadFloatConstant(OBCProgram& program, const OBCValue& dest, double value);

}  // namespace Tarn::DazedIdarodar::obc
