#pragma once

#include <deque>
#include <span>
#include <vector>

#include "JexShaderCompiler/sm4/SM4Instruction.h"

namespace WGFShaderCompiler {

using RecordList = std::vector<const SM4Instruction*>;
using RecordSpan = std::span<const SM4Instruction* const>;

/// The program that the passes rewrite. Records are large and never change, so the passes move and repeat pointers:
/// to the caller's records, which must outlive this, and to the few that they make.
class Program {
public:
    explicit Program(std::span<const SM4Instruction> source) {
        records.reserve(source.size());
        for (const SM4Instruction& record : source) records.push_back(&record);
    }
    Program(const Program&) = delete;

    /// Keeps a new record for as long as the program lives.
    const SM4Instruction* make(const SM4Instruction& record) { return &made_.emplace_back(record); }

    RecordList records;

private:
    std::deque<SM4Instruction> made_;
};

}  // namespace WGFShaderCompiler
