/*
 * Keeps the opcode numbers and their listing names in one list macro, so that the two cannot drift
 * apart. Expanded here with the first argument it gives the enumerators; SM4Text.cpp expands it
 * with the second to build its name table. An opcode's number is its place in the list, and code
 * that compares ranges of opcodes relies on neighbours staying together. Two predicates built on
 * the numbers sort opcodes for code that handles them by group.
 */
#pragma once

#include <cstdint>

// Every opcode in numbering order, with its spelling in listings. Those from powf on are this library's own.
// clang-format off
#define SM4_OPCODES(X) \
    X(add, "add") X(and_, "and") X(break_, "break") X(breakc, "breakc") X(call, "call") X(callc, "callc") \
    X(case_, "case") X(continue_, "continue") X(continuec, "continuec") X(cut, "cut") X(default_, "default") \
    X(deriv_rtx, "DERIV_RTX") X(deriv_rty, "DERIV_RTY") X(discard, "DISCARD") X(div, "div") X(dp2, "dp2") \
    X(dp3, "dp3") X(dp4, "dp4") X(else_, "else") X(emit, "emit") X(emitthencut, "EMITTHENCUT") X(endif, "endif") \
    X(endloop, "endloop") X(endswitch, "endswitch") X(eq, "eq") X(exp, "exp") X(frc, "frc") X(ftoi, "ftoi") \
    X(ftou, "ftou") X(ge, "ge") X(iadd, "iadd") X(if_, "if") X(ieq, "ieq") X(ige, "ige") X(ilt, "ilt") \
    X(imad, "imad") X(imax, "imax") X(imin, "imin") X(imul, "imul") X(ine, "ine") X(ineg, "ineg") X(ishl, "ishl") \
    X(ishr, "ishr") X(itof, "itof") X(label, "label") X(ld, "ld") X(ld_ms, "LD_MS") X(log, "log") X(loop, "loop") \
    X(lt, "lt") X(mad, "mad") X(min, "min") X(max, "max") X(customdata, "CUSTOMDATA") X(mov, "mov") \
    X(movc, "movc") X(mul, "mul") X(ne, "ne") X(nop, "nop") X(not_, "not") X(or_, "or") X(resinfo, "resinfo") \
    X(ret, "ret") X(retc, "retc") X(round_ne, "round_ne") X(round_ni, "round_ni") X(round_pi, "round_pi") \
    X(round_z, "round_z") X(rsq, "rsq") X(sample, "sample") X(sample_c, "sample_c") X(sample_c_lz, "sample_c_lz") \
    X(sample_l, "sample_l") X(sample_d, "sample_d") X(sample_b, "sample_b") X(sqrt, "sqrt") X(switch_, "switch") \
    X(sincos, "sincos") X(udiv, "udiv") X(ult, "ult") X(uge, "uge") X(umul, "umul") X(umad, "umad") \
    X(umax, "umax") X(umin, "umin") X(ushr, "ushr") X(utof, "utof") X(xor_, "xor") \
    X(dcl_resource, "dcl_resource") X(dcl_constantBuffer, "dcl_constantBuffer") X(dcl_sampler, "dcl_sampler") \
    X(dcl_indexRange, "dcl_indexRange") X(dcl_outputTopology, "dcl_outputTopology") \
    X(dcl_inputPrimitive, "dcl_inputPrimitive") X(dcl_maxOutputVertexCount, "dcl_maxOutputVertexCount") \
    X(dcl_input, "dcl_input") X(dcl_input_sgv, "dcl_input_sv") X(dcl_input_siv, "dcl_input_sv") \
    X(dcl_input_ps, "dcl_input_ps") X(dcl_input_ps_sgv, "dcl_input_ps_sv") X(dcl_input_ps_siv, "dcl_input_ps_sv") \
    X(dcl_output, "dcl_output") X(dcl_output_sgv, "dcl_output_sgv") X(dcl_output_siv, "dcl_output_sv") \
    X(dcl_temps, "dcl_temps") X(dcl_indexable_temp, "dcl_indexable_temp") X(dcl_global_flags, "dcl_global_flags") \
    X(reserved0, "reserved0") X(powf, "powf") X(tan, "tan") X(asin, "asin") X(acos, "acos") X(atan, "atan") \
    X(atan2, "atan2") X(rcp, "rcp") X(exception, "exception") X(idiv, "idiv") X(count, "d3d10_sb_num_opcodes")
// clang-format on

namespace D3D10ShaderInstruction {

// Numbering starts at 0 with add. Names that are C++ keywords or operator words take a trailing
// underscore, while the text keeps the plain spelling. The last entry, count, equals the number of
// entries before it, so a new opcode has to go ahead of it.
enum class SM4Opcode : uint32_t {
#define SM4_ENUMERATOR(name, text) name,
    SM4_OPCODES(SM4_ENUMERATOR)
#undef SM4_ENUMERATOR
};

// An entry added or removed before customdata shifts all three numbers. Swapping two entries
// between these points changes none of them, so there the order rests on the list alone.
static_assert(SM4Opcode::customdata == SM4Opcode{53} && SM4Opcode::dcl_resource == SM4Opcode{88} &&
              SM4Opcode::count == SM4Opcode{117});

// The fold stops at the first match, and an empty candidate list gives false.
template <class... Opcodes>
constexpr bool isOneOf(SM4Opcode opcode, Opcodes... candidates) {
    return ((opcode == candidates) || ...);
}

/// The opcodes that test an operand against zero and carry the sense of that test.
constexpr bool isConditional(SM4Opcode opcode) {
    using enum SM4Opcode;
    // formatSM4Modifiers reads extra[0] as the sense of the test for exactly this set. An opcode
    // that uses that word otherwise, as resinfo does, must stay out.
    return isOneOf(opcode, if_, breakc, continuec, callc, retc);
}

/// The opcodes that may stand before a program's first instruction.
constexpr bool isDeclaration(SM4Opcode opcode) {
    using enum SM4Opcode;
    // customdata is number 53, outside the run from 88 to 106, so it needs its own test.
    // reserved0, at 107, is the first opcode past the run.
    return opcode == customdata || (opcode >= dcl_resource && opcode <= dcl_global_flags);
}

}  // namespace D3D10ShaderInstruction
