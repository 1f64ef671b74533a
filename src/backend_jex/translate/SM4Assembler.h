#pragma once

#include <utility>

#include "backend_jex/JEXFunction.h"
#include "backend_jex/translate/Operand.h"

namespace Tarn::DazedIdarodar::SM4 {

/// The pieces of a program, in the order in which they are joined. Each can be added to at any time.
enum class Section { declarations, prologue, loopHead, body, loopTail, subroutines, count };

/// Hands out the registers of one SM4 program and collects its records. No register is ever given out twice.
class SM4Assembler {
public:
    // Each answers the first register, the array number or the slot, and throws beyond what a context holds.
    uint32_t allocTempRegisters(uint32_t count);
    uint32_t allocIndexableTempArray(uint32_t size);
    /// `bValue` for a parameter's or a dependent's slot.
    uint32_t allocConstantBufferSlot(uint32_t size, bool bValue = false);
    uint32_t allocInputRegister();
    uint32_t allocOutputRegisters(uint32_t count);

    Operand newTemp(size_t nComponents, uint32_t nColumns = 1);

    /// Makes the section current and answers the one that was.
    Section select(Section section) { return std::exchange(m_curList, section); }

    void declareSampler();
    void declareResource(uint32_t image) { declare(SM4Instruction::declareResource(image)); }

    /// One record; for a matrix destination, one for each column.
    void emit(SM4Opcode opcode, const Operand& destination, std::initializer_list<Operand> sources);
    template <class... Sources>
    void emit(SM4Opcode opcode, const Operand& destination, const Sources&... sources) {
        emit(opcode, destination, {sources...});
    }
    void emit(SM4Opcode opcode) { append(SM4Instruction(opcode)); }
    void emitMov(const Operand& destination, const Operand& source) { emit(SM4Opcode::mov, destination, source); }
    /// One of the two destinations is the null operand.
    void emitTwoDestOp(SM4Opcode opcode, const Operand& first, const Operand& second,
                       std::initializer_list<Operand> sources);
    /// Clamps the result of the last record to the range from 0 to 1.
    void saturateLast() { records(m_curList).back().saturate = true; }

    void emitIf(const Operand& condition);
    void emitBreakIfZero(const Operand& condition);
    void emitSwitch(const Operand& selector);
    void emitCase(uint32_t value) { append(SM4Instruction(SM4Opcode::case_, {immediateOperand(value)})); }
    void emitLabel(uint32_t label);
    void emitCall(uint32_t label);

    /// Declares every register, makes temps and arrays start at zero, and gives the function its program and sizes.
    void finish(JEXFunction& function);

private:
    SM4Program& records(Section section) { return m_instrLists[static_cast<size_t>(section)]; }
    void append(const SM4Instruction& record) { records(m_curList).push_back(record); }
    void declare(const SM4Instruction& declaration) { records(Section::declarations).push_back(declaration); }
    void declareConstantBuffers();
    void declareRegisters(SM4Opcode opcode, SM4OperandType type, uint32_t count);
    void declareIndexRange(SM4OperandType type, uint32_t count);

    std::array<SM4Program, static_cast<size_t>(Section::count)> m_instrLists;
    Section m_curList = Section::body;

    uint32_t m_numTemps = 0;
    uint32_t m_numInputs = 0;
    uint32_t m_numOutputs = 0;
    uint32_t m_numIndexableTempRegs = 0;
    TarnVector<int> m_indexableTempSizes;
    TarnVector<uint32_t> m_constantBufferSlotSizes;
    uint32_t m_nValueSlots = 0;
};

}  // namespace Tarn::DazedIdarodar::SM4
