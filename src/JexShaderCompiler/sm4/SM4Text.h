#pragma once

#include <iosfwd>
#include <string>

#include "JexShaderCompiler/sm4/SM4Instruction.h"
#include "JexShaderCompiler/support/CodeKind.h"

namespace D3D10ShaderInstruction {

std::string formatSM4Operand(const SM4Operand& operand, SM4Opcode opcode);
std::string formatSM4Instruction(const SM4Instruction& instruction);

/// One line for each record, indented by its nesting.
void printSM4Program(std::ostream& out, std::span<const SM4Instruction> program);

/// The same lines under a header that names the code shape and the program type.
void writeSM4Program(std::ostream& out, std::span<const SM4Instruction> program, SM4ProgramType type,
                     WGFShaderCompiler::CodeKind kind);

/// Writes the program to a numbered file in the directory; does nothing when the file cannot be created.
void dumpSM4Program(std::span<const SM4Instruction> program, SM4ProgramType type, WGFShaderCompiler::CodeKind kind,
                    uint32_t fileNumber, const char* directory);

}  // namespace D3D10ShaderInstruction
