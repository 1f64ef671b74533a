/*
 * Builds instruction records and manages the one resource they can own, the data block of a
 * customdata record. The block's size and pointer sit in the record's `extra` words, which other
 * opcodes use for plain numbers. Copying, assignment and destruction therefore go through
 * `customDataBlock`, which yields a pointer only for customdata.
 */
#include "JexShaderCompiler/sm4/SM4Instruction.h"

#include <algorithm>
#include <cstring>

#include "JexShaderCompiler/support/Errors.h"
#include "JexShaderCompiler/support/MemoryHooks.h"

namespace D3D10ShaderInstruction {
namespace {

constexpr size_t kDataSizeWord = 1;
constexpr size_t kDataPointerWord = 2;

// The caller owns the result and releases it with jexFree. An empty block gives null, and a failed
// allocation throws.
void* copyOfBlock(const void* block, size_t size) {
    if (!block || size == 0) return nullptr;
    void* copy = jexMalloc(size);
    if (!copy) WGFShaderCompiler::throwOutOfMemory();
    return std::memcpy(copy, block, size);
}

}  // namespace

SM4Instruction::SM4Instruction(SM4Opcode code, std::initializer_list<SM4Operand> operandList) {
    JIT_ASSERT(operandList.size() <= operands.size());
    opcode = code;
    operandCount = static_cast<uint32_t>(operandList.size());
    std::ranges::copy(operandList, operands.begin());
}

SM4Instruction::SM4Instruction(const SM4Instruction& other) : SM4Record(other) {
    // The base copy has duplicated the other record's pointer; without a block of its own, both
    // destructors would free the same one.
    if (opcode == SM4Opcode::customdata) setCustomDataBlock(copyOfBlock(customDataBlock(), extra[kDataSizeWord]));
}

SM4Instruction& SM4Instruction::operator=(const SM4Instruction& other) {
    if (this == &other) return *this;
    // Copied before anything is released, so this record is unchanged if the allocation throws.
    void* copy = copyOfBlock(other.customDataBlock(), other.extra[kDataSizeWord]);
    // Must precede the record assignment, which overwrites both the opcode and the pointer.
    if (void* previous = customDataBlock()) jexFree(previous);
    SM4Record::operator=(other);
    if (opcode == SM4Opcode::customdata) setCustomDataBlock(copy);
    return *this;
}

SM4Instruction::~SM4Instruction() {
    if (void* block = customDataBlock()) jexFree(block);
}

SM4Instruction SM4Instruction::conditional(SM4Opcode code, bool whenNonZero,
                                           std::initializer_list<SM4Operand> operandList) {
    SM4Instruction record(code, operandList);
    record.setTestsNonZero(whenNonZero);
    return record;
}

SM4Instruction SM4Instruction::declareTemps(uint32_t count) {
    SM4Instruction record(SM4Opcode::dcl_temps);
    record.extra = {count};
    return record;
}

SM4Instruction SM4Instruction::declareIndexableTemp(uint32_t array, uint32_t size) {
    SM4Instruction record(SM4Opcode::dcl_indexable_temp);
    record.extra = {array, size, kAllComponents << 4};
    return record;
}

SM4Instruction SM4Instruction::declareConstantBuffer(uint32_t slot, uint32_t size) {
    // The size takes the operand's second index, where a constant buffer source has its register.
    return SM4Instruction(SM4Opcode::dcl_constantBuffer, {sourceOperand2D(SM4OperandType::constantBuffer, slot, size)});
}

SM4Instruction SM4Instruction::declareResource(uint32_t slot, SM4ResourceDimension dimension) {
    constexpr auto kFloat = static_cast<uint32_t>(SM4ResourceReturnType::float_);
    SM4Instruction record(SM4Opcode::dcl_resource, {plainOperand(SM4OperandType::resource, slot)});
    // The return type is given once for each of the four components.
    record.extra = {static_cast<uint32_t>(dimension), kFloat, kFloat, kFloat, kFloat, 1};
    return record;
}

SM4Instruction SM4Instruction::immediateConstantBuffer(std::span<const uint32_t> words) {
    SM4Instruction record(SM4Opcode::customdata);
    // Counted in bytes: eight words give 32.
    record.extra[kDataSizeWord] = static_cast<uint32_t>(words.size_bytes());
    record.setCustomDataBlock(copyOfBlock(words.data(), words.size_bytes()));
    return record;
}

std::span<const uint32_t> SM4Instruction::customData() const {
    const auto* words = static_cast<const uint32_t*>(customDataBlock());
    // Without a block the length is 0, since that word may mean something else for other opcodes.
    return {words, words ? extra[kDataSizeWord] / sizeof(uint32_t) : 0};
}

void* SM4Instruction::customDataBlock() const {
    void* block = nullptr;
    // Copied bytewise because the pointer is stored across 32-bit words and may not be aligned for
    // its type.
    if (opcode == SM4Opcode::customdata) std::memcpy(&block, &extra[kDataPointerWord], sizeof block);
    return block;
}

// Takes ownership without freeing an earlier block, so callers must release that first.
void SM4Instruction::setCustomDataBlock(void* block) {
    std::memcpy(&extra[kDataPointerWord], &block, sizeof block);
}

}  // namespace D3D10ShaderInstruction
