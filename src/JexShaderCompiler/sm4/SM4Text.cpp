/*
 * Turns SM4 records into a readable listing. formatSM4Instruction joins the opcode name, its
 * suffixes, the operands and the declaration details into one line; printSM4Program indents those
 * lines, writeSM4Program puts a header above them and dumpSM4Program sends the result to a file.
 * Numbers taken from a record become words through nameIn, which checks them against the table's
 * size, so an odd record gives a gap in the text and not a read past a table. The tables are
 * indexed by enum value or raw record word, so their order matters.
 */
#include "JexShaderCompiler/sm4/SM4Text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

#include "platform/os/DebugFile.h"

namespace D3D10ShaderInstruction {
namespace {

using WGFShaderCompiler::CodeKind;

// Holds 118 texts, one more than the opcodes, because count has a name too.
constexpr const char* kOpcodeNames[] = {
#define SM4_NAME(name, text) text,
    SM4_OPCODES(SM4_NAME)
#undef SM4_NAME
};

// clang-format off
constexpr const char* kComponents[] = {"x", "y", "z", "w", "r", "g", "b", "a"};
// Follows SM4Modifier. An entry that ends in a parenthesis makes formatSM4Operand close it after
// the register.
constexpr const char* kModifiers[] = {"", "-", "abs(", "-abs("};
constexpr const char* kResinfoSuffixes[] = {"", "_rcpFloat", "_uint"};
// Indexed by extra[0] of the system value declarations: 1 prints position.
constexpr const char* kSystemValues[] = {"sampleIndex", "position", "clipDistance", "cullDistance",
    "renderTargetArrayIndex", "viewPortArrayIndex", "vertexID", "primitiveID", "instanceID", "isFrontFace"};
constexpr const char* kInterpolationModes[] = {"undefined", "constant", "linear", "linear_centroid",
    "linear_noperspective", "linear_noperspective_centroid"};
constexpr const char* kBufferAccesses[] = {"immediateIndexed", "dynamicIndexed"};
constexpr const char* kSamplerModes[] = {"mode_default", "mode_comparison", "mode_mono"};
// Same order as SM4ResourceDimension.
constexpr const char* kResourceDimensions[] = {"Unknown", "buffer", "Texture1D", "Texture2D", "Texture2DMS",
    "Texture3D", "TextureCube", "Texture1DArray", "Texture2DArray", "Texture2DArrayMS"};
// SM4ResourceReturnType starts at 1, so the entry at 0 keeps the others in step.
constexpr const char* kReturnTypes[] = {"NotInUse", "unorm", "snorm", "sint", "uint", "float", "mixed"};
// The fillers at 4 and 5 put line_adj at 6 and triangle_adj at 7.
constexpr const char* kInputPrimitives[] = {"undefined", "point", "line", "triangle", "NotInUse", "NotInUse",
    "line_adj", "triangle_adj"};
// Four fillers, at 6 to 9, put linelistadj at 10.
constexpr const char* kOutputTopologies[] = {"undefined", "pointlist", "linelist", "linestrip", "trianglelist",
    "trianglestrip", "NotInUse", "NotInUse", "NotInUse", "NotInUse", "linelistadj", "linestripadj", "trianglelistadj",
    "trianglestripadj"};
// Each text brings its own newline, so CodeKind::none adds no blank line to the header.
constexpr const char* kCodeKindLines[] = {"", "//Scalar\n", "//Vector\n", "//SOA\n"};
constexpr const char* kProgramLines[] = {"ps_4_0\n", "vs_4_0\n", "gs_4_0\n"};
// Same order as SM4ProgramType, like kProgramLines.
constexpr const char* kFileExtensions[] = {".psa", ".vsa", ".gsa"};
// clang-format on

/// Empty for a value that has no name.
std::string nameIn(std::span<const char* const> names, auto value) {
    // kReturnTypes has seven entries, so 6 gives "mixed" and 7 gives an empty string.
    const auto index = static_cast<size_t>(value);
    return index < names.size() ? names[index] : "";
}

// Prints the word as signed. A texel offset of -3 arrives here as 0xFFFFFFFD and comes out as "-3"
// again.
std::string decimal(uint32_t value) {
    return std::to_string(static_cast<int32_t>(value));
}

std::string bracketed(const std::string& text) {
    return '[' + text + ']';
}

/// Bits that would make a tiny float are taken for an integer.
std::string formatSM4Immediate(uint32_t bits) {
    if (bits == 0) return "0";
    char text[48];
    // The dividing line is 0x00100000: 5 prints as 0x00000005, 0x3f800000 as 1.000. The largest
    // float has 39 digits before the point, so with sign, point and three decimals it takes 44 of
    // the 48 characters. to_chars writes no terminator, hence the string is built from the two
    // pointers.
    if (bits >> 20)
        return {text, std::to_chars(text, std::end(text), std::bit_cast<float>(bits), std::chars_format::fixed, 3).ptr};
    std::snprintf(text, sizeof text, "0x%08x", bits);
    return text;
}

// An immediate of zero or one component prints only its first value; four components print in
// stored order.
std::string formatImmediates(const SM4Operand& operand) {
    if (operand.componentCount <= SM4ComponentCount::one) return formatSM4Immediate(operand.values[0]);
    std::string text = "vec4(";
    for (size_t i = 0; i < 4; ++i) text += formatSM4Immediate(operand.values[i]) + (i < 3 ? ", " : ")");
    return text;
}

// The second index matters only for indexable temps and constant buffers, which are addressed by
// array and element.
std::string formatRelativeRegister(const SM4OperandIndex& index) {
    const std::string first = decimal(index.relativeFirstIndex), second = decimal(index.relativeSecondIndex);
    switch (index.relativeType) {
        case SM4OperandType::temp: return 'r' + first;
        case SM4OperandType::input: return 'v' + bracketed(first);
        case SM4OperandType::indexableTemp: return 'x' + first + bracketed(second);
        case SM4OperandType::constantBuffer: return 'c' + first + bracketed(second);
        case SM4OperandType::immediateConstantBuffer: return "icb" + bracketed(first);
        default: return first;
    }
}

std::string formatSM4Index(const SM4Operand& operand, size_t dimension) {
    const SM4OperandIndex& index = operand.indices[dimension];
    const auto relative = [&] {
        return formatRelativeRegister(index) + '.' + nameIn(kComponents, index.relativeComponent);
    };
    switch (operand.representations[dimension]) {
        case SM4IndexRepresentation::immediate32: return decimal(index.immediate);
        case SM4IndexRepresentation::relative: return relative();
        case SM4IndexRepresentation::immediate32PlusRelative:
            // A negative number brings its own minus sign, so only the others get a plus. With
            // r1.x as the register, 4 gives "r1.x + 4" and 0xFFFFFFFE gives "r1.x-2".
            return relative() + (static_cast<int32_t>(index.immediate) >= 0 ? " + " : "") + decimal(index.immediate);
        default: return "";
    }
}

std::string formatRegister(const SM4Operand& operand) {
    // Both indices are formatted before the type is known. That holds for operands without any,
    // since the index array has a fixed size.
    const std::string first = formatSM4Index(operand, 0), second = bracketed(formatSM4Index(operand, 1));
    switch (operand.type) {
        case SM4OperandType::temp: return 'r' + decimal(operand.index());
        // A second index is printed only for inputs declared or read with two dimensions.
        case SM4OperandType::input: return 'v' + bracketed(first) + (operand.indexDimension == 2 ? second : "");
        case SM4OperandType::output: return 'o' + bracketed(first);
        case SM4OperandType::indexableTemp: return 'x' + first + second;
        case SM4OperandType::immediate32: return formatImmediates(operand);
        case SM4OperandType::sampler: return 's' + first;
        case SM4OperandType::resource: return 't' + first;
        case SM4OperandType::constantBuffer: return 'c' + first + second;
        case SM4OperandType::immediateConstantBuffer: return "icb" + bracketed(first);
        case SM4OperandType::label: return 'l' + first;
        case SM4OperandType::inputPrimitiveId: return "vPrim";
        case SM4OperandType::outputDepth: return "output depth (wtf?]";
        case SM4OperandType::null: return "NULL";
        default: return "";
    }
}

std::string formatComponents(const SM4Operand& operand, bool evenWhenAll) {
    if (operand.isImmediate() || operand.componentCount == SM4ComponentCount::none) return "";
    std::string letters;
    switch (operand.selectionMode) {
        case SM4SelectionMode::mask:
            // The shift binds tighter than the bitwise and, so this tests bit c of the mask:
            // 0b0101 gives "xz".
            for (uint32_t c = 0; c < 4; ++c) letters += operand.writeMask() >> c & 1 ? kComponents[c] : "";
            break;
        case SM4SelectionMode::swizzle:
            for (uint8_t c : operand.swizzle) letters += nameIn(kComponents, c);
            break;
        case SM4SelectionMode::selectOne: letters = nameIn(kComponents, operand.selectedComponent); break;
    }
    // A full set in plain order is left out unless the caller asks for it, so r0.xyzw reads as r0
    // in ordinary instructions.
    return letters == "xyzw" && !evenWhenAll ? "" : '.' + letters;
}

std::string formatSM4OpcodeName(SM4Opcode opcode) {
    if (opcode <= SM4Opcode::count) return nameIn(kOpcodeNames, opcode);
    return "Illegal Op Code: " + decimal(static_cast<uint32_t>(opcode));
}

std::string formatSM4Modifiers(const SM4Instruction& instruction) {
    std::string text;
    if (instruction.saturate && instruction.opcode != SM4Opcode::dcl_outputTopology) text += "_sat";
    if (isConditional(instruction.opcode)) text += instruction.testsNonZero() ? "_nz" : "_z";
    // For resinfo the same word holds an SM4ResinfoReturnType; float_ adds no suffix.
    if (instruction.opcode == SM4Opcode::resinfo) text += nameIn(kResinfoSuffixes, instruction.extra[0]);
    if (const auto [u, v, w] = instruction.texelOffsets; u || v || w)
        text += "_aoffimmi(" + decimal(u) + ", " + decimal(v) + ", " + decimal(w) + ')';
    return text;
}

std::string formatLastOfRange(const SM4Operand& start, uint32_t count) {
    // The range includes its start: four registers from v[3] end at v[6].
    const auto last = [&](size_t dimension) { return bracketed(decimal(start.index(dimension) + count - 1)); };
    if (start.type == SM4OperandType::output) return ", o" + last(0);
    if (start.type != SM4OperandType::input) return "";
    // With two dimensions the first index stays fixed and the range runs over the second.
    return ", v" + (start.indexDimension == 2 ? bracketed(decimal(start.index())) + last(1) : last(0));
}

// The extra words change meaning with the opcode, so each case picks its own table for them.
std::string formatDeclarationSuffix(const SM4Instruction& instruction) {
    const uint32_t first = instruction.extra[0], second = instruction.extra[1];
    switch (instruction.opcode) {
        using enum SM4Opcode;
        case dcl_temps:
        case dcl_maxOutputVertexCount: return ' ' + decimal(first);
        case dcl_indexable_temp: return " x" + decimal(first) + bracketed(decimal(second));
        case dcl_input_sgv:
        case dcl_input_siv:
        case dcl_output_sgv:
        case dcl_output_siv: return ", " + nameIn(kSystemValues, first);
        case dcl_input_ps_sgv:
        case dcl_input_ps_siv: return ", " + nameIn(kSystemValues, first) + ", " + nameIn(kInterpolationModes, second);
        case dcl_constantBuffer: return ", " + nameIn(kBufferAccesses, first);
        case dcl_sampler: return ", " + nameIn(kSamplerModes, first);
        // Only the first of the four return types is shown.
        case dcl_resource: return ", " + nameIn(kResourceDimensions, first) + ", " + nameIn(kReturnTypes, second);
        case dcl_inputPrimitive: return ' ' + nameIn(kInputPrimitives, first);
        case dcl_outputTopology: return ' ' + nameIn(kOutputTopologies, first);
        case dcl_indexRange: return formatLastOfRange(instruction.operands[0], first);
        default: return "";
    }
}

}  // namespace

std::string formatSM4Operand(const SM4Operand& operand, SM4Opcode opcode) {
    // The modifier counts only when the extended word is set; SM4Operand::modified sets both
    // together. An absNegate on r2.x gives "-abs(r2.x)".
    const std::string modifier = operand.extended ? nameIn(kModifiers, operand.modifier) : "";
    // Relies on the input and output declarations being numbered without a gap, 95 to 103. They
    // show .xyzw in full.
    const bool declaresRegister = opcode >= SM4Opcode::dcl_input && opcode <= SM4Opcode::dcl_output_siv;
    return modifier + formatRegister(operand) + formatComponents(operand, declaresRegister) +
           (modifier.ends_with('(') ? ")" : "");
}

std::string formatSM4Instruction(const SM4Instruction& instruction) {
    std::string text = formatSM4OpcodeName(instruction.opcode) + formatSM4Modifiers(instruction);
    // The count comes from the record, so it is held to the six operands that exist.
    const size_t count = std::min<size_t>(instruction.operandCount, instruction.operands.size());
    for (size_t i = 0; i < count; ++i)
        text += (i ? ", " : " ") + formatSM4Operand(instruction.operands[i], instruction.opcode);
    return text + formatDeclarationSuffix(instruction);
}

void printSM4Program(std::ostream& out, std::span<const SM4Instruction> program) {
    using enum SM4Opcode;
    // Starting at 1 puts the main program one tab in. Its closing ret drops to column 0, where a
    // label that follows then stands.
    int depth = 1;
    for (const SM4Instruction& instruction : program) {
        // Closers step back before they are printed and openers step in afterwards. else_, case_
        // and default_ do both, so they line up with their if or switch while their bodies sit one
        // tab deeper.
        if (isOneOf(instruction.opcode, case_, default_, else_, endif, endloop, endswitch, ret)) --depth;
        // The depth can fall below zero, and a negative count would turn into a huge string
        // length.
        out << std::string(std::max(depth, 0), '\t') << formatSM4Instruction(instruction) << '\n';
        if (isOneOf(instruction.opcode, case_, default_, else_, if_, label, loop, switch_)) ++depth;
    }
}

void writeSM4Program(std::ostream& out, std::span<const SM4Instruction> program, SM4ProgramType type, CodeKind kind) {
    out << nameIn(kCodeKindLines, kind) << nameIn(kProgramLines, type);
    printSM4Program(out, program);
}

void dumpSM4Program(std::span<const SM4Instruction> program, SM4ProgramType type, CodeKind kind, uint32_t fileNumber,
                    const char* directory) {
    const std::string extension = nameIn(kFileExtensions, type);
    // A type outside the three known ones has no extension, and nothing is written for it.
    if (extension.empty()) return;
    char name[24];
    // Pads to five digits: 42 gives "/shader_00042". Even ten digits need only 19 of the 24 bytes.
    // The leading slash means the directory is given without a trailing one.
    std::snprintf(name, sizeof name, "/shader_%05u", fileNumber);

    std::ostringstream text;
    writeSM4Program(text, program, type, kind);
    // The view points into the stream's buffer, so text has to outlive this call.
    Tarn::OS::writeDebugFile(directory + (name + extension), text.view(), Tarn::OS::WriteMode::replace);
}

}  // namespace D3D10ShaderInstruction
