#pragma once

#include <cstddef>
#include <string>

namespace WGFShaderCompiler {

/// An Intel-syntax listing of machine code, up to its first return or the first bytes that do not decode.
std::string disassembleToString(const void* code, size_t size, bool is64Bit = true);

}  // namespace WGFShaderCompiler
