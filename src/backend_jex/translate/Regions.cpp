// The algebra of regions.

#include "backend_jex/translate/IRtoSM4Instruction.h"

namespace Tarn::DazedIdarodar {

using namespace SM4;
using Op = SM4Opcode;

bool IRtoSM4Instruction::translateRegionOperation(const Instruction& instruction, const Operands& operands) {
    const auto& [d, a, b, c, e] = operands;
    switch (instruction.opcode()) {
        case Instruction::DomainOfDefinition: emitMov(d, imageFact(kDODTable, *instruction.operand(0))); break;
        case Instruction::Nowhere: emitMov(d, sm4NowhereOperand); break;
        case Instruction::Everywhere: emitMov(d, sm4EverywhereOperand); break;
        case Instruction::Transform: emitRegionTransform(d, a, b); break;
        case Instruction::Union:
            emit(Op::min, d.xy(), a.xy(), b.xy());
            emit(Op::max, d.zw(), a.zw(), b.zw());
            break;
        case Instruction::Intersection:
            emit(Op::max, d.xy(), a.xy(), b.xy());
            emit(Op::min, d.zw(), a.zw(), b.zw());
            break;
        case Instruction::Inset:
            emit(Op::add, d.xy(), a.xy(), b);
            emit(Op::add, d.zw(), a.zw(), -b);
            break;
        case Instruction::Outset:
            emit(Op::add, d.xy(), a.xy(), -b);
            emit(Op::add, d.zw(), a.zw(), b);
            break;
        case Instruction::IsEmpty:
            emit(Op::ge, d.xy(), a.xy(), a.zw());
            emit(Op::or_, d, d, d[Y]);
            break;
        default: return false;
    }
    return true;
}

/// The bounds of the four transformed corners. They are the sum of the bounds of the two transformed sides.
void IRtoSM4Instruction::emitRegionTransform(const Operand& d, const Operand& matrix, const Operand& region) {
    TARN_CHECK(matrix.isMatrix(), "pSrcType");
    const Operand ends = newTemp(4), bounds = newTemp(4), test = newTemp(4);

    emitMov(d, 0);
    for (const auto& [low, high] : {std::pair(X, Z), std::pair(Y, W)}) {
        const Operand direction = matrix.column(low).pick({X, Y, X, Y});
        emit(Op::mul, ends, direction, region.pick({low, low, high, high}));
        // An endless side still adds nothing where it has no share.
        emit(Op::ne, test, direction, 0);
        emit(Op::and_, ends, ends, test);
        emit(Op::min, bounds.xy(), ends.xy(), ends.zw());
        emit(Op::max, bounds.zw(), ends.xy(), ends.zw());
        emit(Op::add, d, d, bounds);
    }
    if (matrix.nColumns() == 3) emit(Op::add, d, d, matrix.column(2).pick({X, Y, X, Y}));

    // Sorting the ends has turned an inverted region, which is empty, the right way round.
    emit(Op::lt, test.xy(), region.zw(), region.xy());
    emit(Op::or_, test[X], test[X], test[Y]);
    emit(Op::movc, d, test[X], sm4NowhereOperand, d);
}

}  // namespace Tarn::DazedIdarodar
