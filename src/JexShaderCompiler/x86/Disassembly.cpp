#include "JexShaderCompiler/x86/Disassembly.h"

#include <Zycore/Format.h>
#include <Zydis/Zydis.h>

#include <cstdio>

#include "JexShaderCompiler/support/MathRoutines.h"

// Every address in a listing is an offset from the start of the code, so that the listings of two compiles compare:
// the code lands at a different address in each, and the library that it calls in each process.

namespace WGFShaderCompiler {
namespace {

std::string offsetText(uint64_t offset, bool is64Bit) {
    char text[20];
    std::snprintf(text, sizeof text, "0x%0*llx", is64Bit ? 16 : 8, static_cast<unsigned long long>(offset));
    return text;
}

struct Listed {
    const uint8_t* start;
    bool is64Bit;
    ZydisFormatterFunc printAbsoluteAddress;  ///< The formatter's own.
};

/// A branch target, a constant or a far call's slot behind the code is given as its offset, and a routine that the
/// code calls directly by its name.
ZyanStatus printAddress(const ZydisFormatter* formatter, ZydisFormatterBuffer* buffer, ZydisFormatterContext* context) {
    const ZydisDecodedOperand& operand = *context->operand;
    const bool bMemory = operand.type == ZYDIS_OPERAND_TYPE_MEMORY;
    const auto& listed = *static_cast<const Listed*>(context->user_data);
    ZyanU64 offset = 0;
    if (!(bMemory ? operand.mem.base == ZYDIS_REGISTER_RIP : operand.imm.is_relative) ||
        ZYAN_FAILED(ZydisCalcAbsoluteAddress(context->instruction, &operand, context->runtime_address, &offset))) {
        return listed.printAbsoluteAddress(formatter, buffer, context);
    }

    const char* routine = bMemory ? nullptr : mathRoutineName(listed.start + offset);
    const std::string text = routine ? routine : offsetText(offset, listed.is64Bit);
    ZYAN_CHECK(ZydisFormatterBufferAppend(buffer, ZYDIS_TOKEN_ADDRESS_ABS));
    ZyanString* pString = nullptr;
    ZYAN_CHECK(ZydisFormatterBufferGetString(buffer, &pString));
    return ZyanStringAppendFormat(pString, "%s", text.c_str());
}

}  // namespace

std::string disassembleToString(const void* code, size_t size, bool is64Bit) {
    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, is64Bit ? ZYDIS_MACHINE_MODE_LONG_64 : ZYDIS_MACHINE_MODE_LEGACY_32,
                     is64Bit ? ZYDIS_STACK_WIDTH_64 : ZYDIS_STACK_WIDTH_32);
    ZydisFormatter formatter;
    ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL);
    // The call hands back the formatter's own function in place of ours.
    auto hook = reinterpret_cast<const void*>(&printAddress);
    ZydisFormatterSetHook(&formatter, ZYDIS_FORMATTER_FUNC_PRINT_ADDRESS_ABS, &hook);

    const auto original = reinterpret_cast<ZydisFormatterFunc>(const_cast<void*>(hook));
    const Listed listed{static_cast<const uint8_t*>(code), is64Bit, original};
    std::string listing = "x86 decode starting at " + offsetText(0, is64Bit) + " (offsets from the code's start):\n";
    size_t count = 0;
    for (size_t offset = 0; offset < size;) {
        ZydisDecodedInstruction instruction;
        ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
        if (ZYAN_FAILED(ZydisDecoderDecodeFull(&decoder, listed.start + offset, size - offset, &instruction, operands)))
            break;

        char text[1024];
        if (ZYAN_FAILED(ZydisFormatterFormatInstruction(&formatter, &instruction, operands,
                                                        instruction.operand_count_visible, text, sizeof text, offset,
                                                        const_cast<Listed*>(&listed)))) {
            listing += "XED2 Error: Error formatting instruction\n";
            break;
        }
        listing += offsetText(offset, is64Bit) + ":\t" + text + '\n';
        ++count;
        if (instruction.meta.category == ZYDIS_CATEGORY_RET) break;
        offset += instruction.length;
    }
    return listing + "XED2: " + std::to_string(count) + " instructions decoded\n";
}

}  // namespace WGFShaderCompiler
