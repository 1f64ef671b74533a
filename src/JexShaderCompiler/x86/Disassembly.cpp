#include "JexShaderCompiler/x86/Disassembly.h"

#include <Zydis/Zydis.h>

#include <cstdio>

namespace WGFShaderCompiler {
namespace {

std::string addressText(const void* address, bool is64Bit) {
    char text[20];
    std::snprintf(text, sizeof text, "0x%0*zx", is64Bit ? 16 : 8, reinterpret_cast<size_t>(address));
    return text;
}

}  // namespace

std::string disassembleToString(const void* code, size_t size, bool is64Bit) {
    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, is64Bit ? ZYDIS_MACHINE_MODE_LONG_64 : ZYDIS_MACHINE_MODE_LEGACY_32,
                     is64Bit ? ZYDIS_STACK_WIDTH_64 : ZYDIS_STACK_WIDTH_32);
    ZydisFormatter formatter;
    ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL);

    std::string listing = "x86 decode starting at " + addressText(code, is64Bit) + ":\n";
    size_t count = 0;
    for (size_t offset = 0; offset < size;) {
        const auto* address = static_cast<const uint8_t*>(code) + offset;
        ZydisDecodedInstruction instruction;
        ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
        if (ZYAN_FAILED(ZydisDecoderDecodeFull(&decoder, address, size - offset, &instruction, operands))) break;

        char text[1024];
        if (ZYAN_FAILED(ZydisFormatterFormatInstruction(&formatter, &instruction, operands,
                                                        instruction.operand_count_visible, text, sizeof text,
                                                        reinterpret_cast<uintptr_t>(address), nullptr))) {
            listing += "XED2 Error: Error formatting instruction\n";
            break;
        }
        listing += addressText(address, is64Bit) + ":\t" + text + '\n';
        ++count;
        if (instruction.meta.category == ZYDIS_CATEGORY_RET) break;
        offset += instruction.length;
    }
    return listing + "XED2: " + std::to_string(count) + " instructions decoded\n";
}

}  // namespace WGFShaderCompiler
