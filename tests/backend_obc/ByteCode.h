#pragma once

#include <cctype>
#include <string>

#include "backend_obc/OBCDisassembler.h"
#include "backend_obc/OBCPerPixelFunctionsBackEndCompiler.h"
#include "support/Kernels.h"

namespace Tarn::Test {

using namespace DazedIdarodar;

/// Compiles, or throws the first error of the kernel or of its restrictions.
inline OBCProgram byteCodeOf(const KernelPtr& pKernel) {
    return OBCPerPixelFunctionsBackEndCompiler(pKernel).perPixelCompiledFunctions().binaryProgram();
}

inline OBCProgram byteCodeOf(std::string_view statements, std::string_view declarations = {}) {
    return byteCodeOf(compileKernel(pixelKernelSource(statements, declarations)));
}

/// From pairs of hexadecimal digits and 'quoted text', with blanks anywhere between them.
inline OBCProgram bytes(std::string_view text) {
    OBCProgram program;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') {
            while (text[++i] != '\'') program.push_back(text[i]);
        } else if (std::isxdigit(text[i])) {
            program.push_back(std::stoi(std::string(text.substr(i++, 2)), nullptr, 16));
        }
    }
    return program;
}

}  // namespace Tarn::Test
