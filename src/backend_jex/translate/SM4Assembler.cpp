/*
 * Collects instructions in sections while a program is translated, and counts the registers and
 * slots that it uses. The allocators hand out numbers in rising order and take none back, while
 * the emitting methods turn operands into instruction records. finish must come last: it declares
 * what was counted, clears temps and arrays, joins the sections and hands the program to the
 * function. It moves the declarations out, so it can serve only once.
 */
#include "backend_jex/translate/SM4Assembler.h"

#include "common/NumberText.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::SM4 {
namespace {

using enum SM4Opcode;

constexpr uint32_t kMostOutputs = 0x7ffffff;

// A parameter or dependent takes a slot of its own, whatever its type. The images' three tables take three more, and
// the output's rectangle, or outside per-pixel functions the images' domains, the last.
constexpr uint32_t kMostParametersAndDependents = kJEXNumConstantBuffers - 4;

// What a temp register is, for a user who meets their limit.
constexpr char kTempsText[] =
    ": the CPU holds a kernel's values, arrays and the steps between them in at most that many four-wide registers, "
    "counted through all of its calls";

void addOperand(SM4Instruction& record, const SM4Operand& operand) {
    // at() stops a record from taking more operands than it has room for.
    record.operands.at(record.operandCount++) = operand;
}

}  // namespace

// Temps and arrays share one register file.
uint32_t SM4Assembler::allocTempRegisters(uint32_t count) {
    // Comparing with what is left, instead of adding first, keeps a count of UINT32_MAX, which
    // registerCountOfType can return, from wrapping past the check.
    if (count > kJEXNumTemps - m_numTemps - m_numIndexableTempRegs)
        throw BeyondLimitException("Kernel exceeded " + toText(kJEXNumTemps) + " temp registers" + kTempsText);
    // Returns the first new register: with 5 in use, a request for 3 returns 5 and leaves the
    // count at 8.
    return std::exchange(m_numTemps, m_numTemps + count);
}

uint32_t SM4Assembler::allocIndexableTempArray(uint32_t size) {
    if (size > kJEXNumTemps - m_numTemps - m_numIndexableTempRegs)
        throw BeyondLimitException("Array caused kernel to exceed " + toText(kJEXNumTemps) + " temp registers" +
                                   kTempsText);
    // Arrays are numbered apart from the temps. Their sizes are kept because finish clears them
    // element by element.
    const auto array = static_cast<uint32_t>(m_indexableTempSizes.size());
    m_indexableTempSizes.push_back(static_cast<int>(size));
    m_numIndexableTempRegs += size;
    declare(SM4Instruction::declareIndexableTemp(array, size));
    return array;
}

// The slots are counted in `finish`, once the kernel's own count is known.
uint32_t SM4Assembler::allocConstantBufferSlot(uint32_t size, bool bValue) {
    // This count only feeds the message in finish; the limit is checked against all slots.
    m_nValueSlots += bValue ? 1 : 0;
    m_constantBufferSlotSizes.push_back(size);
    return static_cast<uint32_t>(m_constantBufferSlotSizes.size() - 1);
}

uint32_t SM4Assembler::allocInputRegister() {
    TARN_CHECK(m_numInputs == 0, "Kernel exceeded (1) input registers");
    return m_numInputs++;
}

uint32_t SM4Assembler::allocOutputRegisters(uint32_t count) {
    TARN_CHECK(count <= kMostOutputs - m_numOutputs, "Kernel exceeded 0x7ffffff output registers");
    return std::exchange(m_numOutputs, m_numOutputs + count);
}

Operand SM4Assembler::newTemp(size_t nComponents, uint32_t nColumns) {
    return {sourceOperand(SM4OperandType::temp, allocTempRegisters(nColumns)), nComponents, nColumns};
}

void SM4Assembler::emit(SM4Opcode opcode, const Operand& destination, std::initializer_list<Operand> sources) {
    // A matrix destination gives one instruction per column, and a source that is no matrix is
    // repeated in each. Such a source must not share a register with the destination, or a later
    // column may read what an earlier one wrote.
    for (uint32_t column = 0; column < destination.nColumns(); ++column) {
        SM4Instruction& record = records(m_curList).emplace_back(opcode);
        addOperand(record, destination.column(column).asDestination());
        for (const Operand& source : sources) addOperand(record, source.column(column).asSourceFor(destination));
    }
}

void SM4Assembler::emitTwoDestOp(SM4Opcode opcode, const Operand& first, const Operand& second,
                                 std::initializer_list<Operand> sources) {
    SM4Instruction record(opcode, {first.asDestination(), second.asDestination()});
    // Both results share each source's swizzle, so it follows the first destination, or the second
    // when the first is null.
    for (const Operand& source : sources) addOperand(record, source.asSourceFor(first.raw().isNull() ? second : first));
    append(record);
}

void SM4Assembler::emitIf(const Operand& condition) {
    TARN_CHECK(condition.size() == 1, "operand.GetSwizzleIndices().size() == 1");
    append(SM4Instruction::conditional(if_, true, {condition.asSourceFor(condition)}));
}

void SM4Assembler::emitBreakIfZero(const Operand& condition) {
    // condition[X] names the register's x whatever the condition had selected, so the value to
    // test must lie there.
    append(SM4Instruction::conditional(breakc, false, {condition[X].asSourceFor(condition)}));
}

void SM4Assembler::emitSwitch(const Operand& selector) {
    TARN_CHECK(selector.size() == 1, "srcOpIn.GetSwizzleIndices().size() == 1");
    append(SM4Instruction(switch_, {selector.asSourceFor(selector)}));
}

void SM4Assembler::emitLabel(uint32_t number) {
    // Labels and calls share one numbering: emitCall(n) goes to the code behind emitLabel(n).
    append(SM4Instruction(label, {plainOperand(SM4OperandType::label, number)}));
}

void SM4Assembler::emitCall(uint32_t number) {
    append(SM4Instruction(call, {plainOperand(SM4OperandType::label, number)}));
}

void SM4Assembler::declareSampler() {
    declare(SM4Instruction(dcl_sampler, {sourceOperand(SM4OperandType::sampler, 0)}));
}

void SM4Assembler::declareConstantBuffers() {
    for (uint32_t slot = 0; slot < m_constantBufferSlotSizes.size(); ++slot)
        declare(SM4Instruction::declareConstantBuffer(slot, m_constantBufferSlotSizes[slot]));
}

void SM4Assembler::declareRegisters(SM4Opcode opcode, SM4OperandType type, uint32_t count) {
    for (uint32_t index = 0; index < count; ++index) declare(SM4Instruction(opcode, {destinationOperand(type, index)}));
}

void SM4Assembler::declareIndexRange(SM4OperandType type, uint32_t count) {
    SM4Instruction range(dcl_indexRange, {destinationOperand(type, 0)});
    // The range covers registers 0 to count - 1.
    range.extra[0] = count;
    declare(range);
}

void SM4Assembler::finish(JEXFunction& function) {
    using enum SM4OperandType;
    const auto nSlots = static_cast<uint32_t>(m_constantBufferSlotSizes.size());
    if (nSlots > kJEXNumConstantBuffers) {
        throw BeyondLimitException("Kernel exceeded " + toText(kJEXNumConstantBuffers) +
                                   " constant buffer slots: the CPU takes at most " +
                                   toText(kMostParametersAndDependents) +
                                   " parameters and dependents together, and this kernel has " + toText(m_nValueSlots));
    }

    declareRegisters(dcl_output, output, m_numOutputs);
    declareConstantBuffers();
    declareIndexRange(output, m_numOutputs);
    declareRegisters(dcl_input, input, m_numInputs);
    if (m_numInputs > 0) declareIndexRange(input, m_numInputs);
    // The temp count must be final here, so nothing may allocate registers after this.
    declare(SM4Instruction::declareTemps(m_numTemps));

    // Taken before the declarations are moved out, while their section still has its size. Each
    // register adds one clearing move: 2 temps and an array of 3 add 5.
    size_t length = m_numTemps + m_numIndexableTempRegs;
    for (const SM4Program& section : m_instrLists) length += section.size();
    // Declarations open the program. One made after this line would land in a section that the
    // last loop skips.
    auto pProgram = makeShared<SM4Program>(std::move(records(Section::declarations)));
    pProgram->reserve(length);

    const auto clear = [&](const SM4Operand& target) {
        pProgram->push_back(SM4Instruction(mov, {target.masked(kAllComponents), sm4ZeroOperand}));
    };
    // Clearing gives a register that is read before the code writes it a defined value, zero.
    for (uint32_t index = 0; index < m_numTemps; ++index) clear(plainOperand(temp, index));
    for (uint32_t array = 0; array < m_indexableTempSizes.size(); ++array)
        for (int element = 0; element < m_indexableTempSizes[array]; ++element)
            clear(sourceOperand2D(indexableTemp, array, element));
    // Section 0 holds the declarations, which are already in place; the others follow in order.
    for (const SM4Program& section : std::span(m_instrLists).subspan(1))
        pProgram->insert(pProgram->end(), section.begin(), section.end());

    function.spAsm = std::move(pProgram);
    function.spIndexableTempSizes = makeShared<TarnVector<int>>(m_indexableTempSizes);
    function.contextInfo = JEXContextInfo(m_numInputs, m_numOutputs, nSlots, m_numTemps);
}

}  // namespace Tarn::DazedIdarodar::SM4
