#pragma once

#include <cstdint>

#include "backend_obc/OBCInstructionSet.h"
#include "backend_obc/OBCPerPixelCompiledFunctions.h"
#include "backend_obc/OBCValue.h"
#include "common/ParserMetadataEntry.h"

// Each of these appends whole records or one instruction to a program, or throws and appends nothing.

namespace Tarn::DazedIdarodar::obc {

void writeVersionRecord(OBCProgram& program);
void writeNameRecords(OBCProgram& program, std::string_view name);
/// Whether the format can hold the entry's value, of which each integer must fit 16 bits.
bool fitsMetadataRecord(const ParserMetadataEntry& entry);
/// Leaves out entries whose type has no code, such as arrays. Every entry must fit.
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
/// A player reads integer constants and integer metadata as signed 16-bit numbers.
constexpr bool fitsInt16(int value) { return INT16_MIN <= value && value <= INT16_MAX; }

/// The value must fit 16 bits.
void emitLoadIntConstant(OBCProgram& program, const OBCValue& dest, int value);
void emitLoadFloatConstant(OBCProgram& program, const OBCValue& dest, double value);

}  // namespace Tarn::DazedIdarodar::obc
