/*
 * Encodes the listed instructions and calls the result; assemble() must come before run(), and the
 * span it returns points into the container, so it must not outlive this object.
 */
#pragma once

#include "JexShaderCompiler/x86/CodeContainer.h"
#include "JexShaderCompiler/x86/InstructionList.h"

/// An instruction list with a container to encode it into.
struct Assembler : x86::CInstructionList {
    std::span<const uint8_t> assemble(WGFShaderCompiler::OptionFlags flags = WGFShaderCompiler::kDefaultOptions) {
        encode(container, {.flags = flags});
        container.setEntryPoint();
        return {container.getCodeAddress(), container.getCodeSize()};
    }

    void run(void* data) const { container.getEntryPoint()(data); }

    WGFShaderCompiler::CCodeContainer container;
};
