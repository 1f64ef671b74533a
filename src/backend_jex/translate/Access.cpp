// Moving data: variables, components, array elements and pixels.

#include <iostream>

#include "backend_jex/translate/IRtoSM4Instruction.h"

namespace Tarn::DazedIdarodar {

using namespace SM4;
using Op = SM4Opcode;

namespace {

bool isOnlySampledAt(const ir::Value& position) {
    // A position without any users passes as well, since nothing reads it.
    return std::ranges::all_of(position.uses(), [](const WeakPtr<ir::Value>& pUse) {
        const ir::ValuePtr pUser(pUse);
        return hasOpcode(pUser, ir::Instruction::SampleNearest) || hasOpcode(pUser, ir::Instruction::SampleLinear);
    });
}

}  // namespace

/// Emits `action(index)`. An index that only the run knows picks among all `count`, and does nothing out of range.
template <class Action>
void IRtoSM4Instruction::atIndex(const Operand& index, uint32_t count, const char* rangeCheck, Action action) {
    // A constant index is checked during translation and costs no branch: only the one action is
    // emitted.
    if (index.isImmediate()) {
        TARN_CHECK(index.values()[0] < count, rangeCheck);
        return action(index.values()[0]);
    }
    // The action is called once per case while translating, so a count of 4 emits four copies of
    // its code, of which a run executes at most one. There is no default case, so callers that
    // need a result for an index out of range must emit it beforehand.
    emitSwitch(index);
    for (uint32_t value = 0; value < count; ++value) {
        emitCase(value);
        action(value);
        emit(Op::break_);
    }
    emit(Op::endswitch);
}

bool IRtoSM4Instruction::translateDataMove(const Instruction& instruction, const Operands& operands) {
    const Operand &d = operands.d, &a = operands.a, &b = operands.b, &c = operands.c;
    // Lets the vector and matrix constructors walk their operands by position; they can have at
    // most four.
    const Operand* const parts[] = {&a, &b, &c, &operands.e};

    switch (instruction.opcode()) {
        case Instruction::Assign:
        case Instruction::MakeRegion:
        case Instruction::Bounds:
        case Instruction::ImageToImageRef: emitMov(d, a); break;
        // A store has its target as the second operand and leaves `d` alone.
        case Instruction::Store: emitMov(b, a); break;
        // `movc` chooses per component: `b` where the condition's word is nonzero, `c` elsewhere.
        case Instruction::Select: emit(Op::movc, d, a, b, c); break;
        case Instruction::Load: {
            // A variable found in `m_published` is read from the register named there instead of
            // from its own operand.
            const auto supplied = m_published.find(instruction.operand(0).get());
            emitMov(d, supplied == m_published.end() ? a : read(*supplied->second));
            break;
        }

        case Instruction::MakeBoolVector:
        case Instruction::MakeFloatVector:
        case Instruction::MakeIntVector:
            // Three operands go to `d[0]`, `d[1]` and `d[2]`; a single one is moved to the whole
            // of `d`.
            for (uint32_t i = 0; i < instruction.arity(); ++i) emitMov(instruction.arity() == 1 ? d : d[i], *parts[i]);
            break;
        case Instruction::MakeFloatMatrix:
            TARN_CHECK(instruction.arity() == d.nColumns(), "operands.size() == 1+dimension");
            for (uint32_t i = 0; i < d.nColumns(); ++i) emitMov(d.column(i), *parts[i]);
            break;

        case Instruction::SwizzleRHS:
            TARN_CHECK(b.isImmediate(), "constSwizzle.GetOperand().OperandType() == D3D10_SB_OPERAND_TYPE_IMMEDIATE32");
            emitMov(d, a.pick(b.values()));
            break;
        case Instruction::SwizzleLHS:
            TARN_CHECK(b.isImmediate(), "operands[2].GetOperand().OperandType() == D3D10_SB_OPERAND_TYPE_IMMEDIATE32");
            // The full copy has to come first, or it would overwrite the replaced components. With
            // two values in `b`, the first two components of `c` go to the places they name and
            // the rest of `a` stays.
            emitMov(d, a);
            emitMov(d.pick(b.values()), c.first(b.size()));
            break;

        // An index out of range reads zero, as for arrays, and a write there changes nothing.
        case Instruction::ExtractVectorElement:
            // The zero is what remains when no case matches. A constant index needs none, as it
            // has been checked to be in range.
            if (!b.isImmediate()) emitMov(d, 0);
            atIndex(b, a.size(), "elem < 4", [&](uint32_t i) { emitMov(d, a[i]); });
            break;
        case Instruction::ExtractMatrixColumn:
            if (!b.isImmediate()) emitMov(d, 0);
            atIndex(b, a.nColumns(), "col < 4", [&](uint32_t i) { emitMov(d, a.column(i)); });
            break;
        case Instruction::InsertVectorElement:
            // Copying the whole vector first means that an index matching no case leaves `d` equal
            // to `b`.
            emitMov(d, b);
            atIndex(c, d.size(), "elem < 4", [&](uint32_t i) { emitMov(d[i], a); });
            break;
        case Instruction::InsertMatrixColumn:
            emitMov(d, b);
            atIndex(c, d.nColumns(), "insertCol < 4", [&](uint32_t i) { emitMov(d.column(i), a); });
            break;
        case Instruction::ExtractMatrixElement:
            std::cerr << "Unhandled opcode " << instruction.mnemonic() << '\n';
            break;

        case Instruction::LoadArrayElement: emitMov(d, elementOf(a, b)); break;
        case Instruction::StoreArrayElement:
            // `elementOf` accepts constant buffers too, which code can read but not write, so a
            // store has to rule them out itself.
            TARN_CHECK(b.raw().type == SM4OperandType::indexableTemp,
                       "operands[1].GetOperand().OperandType() == D3D10_SB_OPERAND_TYPE_INDEXABLE_TEMP");
            emitMov(elementOf(b, c), a);
            break;
        default: return false;
    }
    return true;
}

/// The JIT checks the index: an element out of range reads as zero and is not written.
Operand IRtoSM4Instruction::elementOf(const Operand& array, const Operand& index) {
    using enum SM4OperandType;
    const SM4OperandType type = array.raw().type;
    TARN_CHECK((type == indexableTemp || type == constantBuffer) && !array.isMatrix(),
               "operands[1].GetOperand().OperandType() == D3D10_SB_OPERAND_TYPE_INDEXABLE_TEMP");
    // A constant index becomes part of the operand and needs no extra register.
    if (index.isImmediate()) return {sourceOperand2D(type, array.raw().index(), index.values()[0]), array.size()};

    Operand position = index;
    // The relative operand takes its index from a temp, so an index held in another kind of
    // register is copied to a new temp first.
    if (index.raw().type != temp) emitMov(position = newTemp(1), index);
    return {relativeOperand2D(type, array.raw().index(), temp, position.raw().index(), 0, X), array.size()};
}

bool IRtoSM4Instruction::translatePixelAccess(const Instruction& instruction, const Operands& operands) {
    const Operand& d = operands.d;
    switch (instruction.opcode()) {
        case Instruction::OutCoord:
            TARN_CHECK(isPerPixel(), "regI != registerMap.end()");
            // The JIT cannot see that a coordinate which it steps along the row is never read.
            if (m_role == EntryRole::pointwisePixel && isOnlySampledAt(instruction)) break;
            // The temp is made on first need and shared, so further coordinate instructions copy
            // from the same one.
            if (!m_outCoord) m_outCoord = newTemp(2);
            emitMov(d, *m_outCoord);
            break;
        case Instruction::PixelExtent: emitMov(d, imageFact(kPixelSizeTable, *instruction.operand(0))); break;
        case Instruction::PixelAspectRatio: {
            const Operand size = imageFact(kPixelSizeTable, *instruction.operand(0));
            // Width over height: a pixel size of 2 by 1 gives 2.
            emit(Op::div, d, size[X], size[Y]);
            break;
        }
        case Instruction::SampleLinear:
        case Instruction::SampleNearest:
            // In the pointwise role nearest and linear sampling give the same result, both being a
            // move of the streamed pixel.
            m_role == EntryRole::pointwisePixel ? emitMov(d, m_streamedPixel) : emitSample(instruction, d, operands.b);
            break;
        default: return false;
    }
    return true;
}

Operand IRtoSM4Instruction::imageFact(const ImageTable& table, const ir::Value& image) {
    TARN_CHECK(image.type()->isImage() || image.type()->isImageRef(), "argType->isImage() || argType->isImageRef()");
    // A variable is known during translation, so its own named register is enough and no table
    // lookup is emitted.
    if (ir::isa<ir::VariableValue>(&image)) return read(table.registerName(image.id().name()));

    // An argument or a reference can stand for any of the inputs.
    for (const auto& [name, index] : *m_pImageNameToIndexMap)
        if (!name.starts_with(ir::VKIRConstants::imagePrefix_)) read(table.registerName(name));
    const auto whole = m_pParamRegMap->find(table.mapName());
    TARN_CHECK(whole != m_pParamRegMap->end(), "mapI != registerMap.end()");
    // The image operand itself serves as the index into the table, and may be known only at run
    // time.
    return elementOf(registerOf(whole->second), operandOf(image));
}

void IRtoSM4Instruction::emitSample(const Instruction& sample, const Operand& d, const Operand& position) {
    const ir::Value& image = *sample.operand(0);
    // Sampling needs the image as a variable, because its resource register is fixed during
    // translation; unlike `imageFact`, it cannot choose one by a run-time index.
    TARN_CHECK(isPerPixel() && image.type()->isImage() && ir::isa<ir::VariableValue>(&image),
               "pInst->beginOperands()[0]->type()->isImage()");
    const Operand resource = read(image.id().name()).first(4);
    // The compiler refuses a kernel with more inputs than resources.
    TARN_CHECK(resource.raw().index() < kJEXNumResources, "regIdx < numResources");

    const Operand texel = newTemp(2);
    // Maps the position to the image's own pixels as position * delta - offset: position 10 with
    // delta 0.5 and offset 3 gives 2. Both facts go through `imageFact`, so the code reads them
    // from the constants on each run.
    emit(Op::mad, texel, position, imageFact(kDeltaTable, image), -imageFact(kOffsetTable, image));
    // Linear and nearest sampling differ only in the opcode; the operands are the same.
    emit(sample.opcode() == Instruction::SampleLinear ? Op::sample_c_lz : Op::sample_l, d, texel, resource,
         sourceOperand(SM4OperandType::sampler, 0), sm4ZeroOperand);
}

void IRtoSM4Instruction::emitPointwiseSample(const Operand& d) {
    // No position is computed and no image name looked up: the coordinate operand is zero and the
    // resource is fixed at 0. The opcode differs from both of those in `emitSample`, which keeps
    // the pointwise read distinct from a sample at a position.
    emit(Op::sample_c, d, sm4ZeroOperand, sourceOperand(SM4OperandType::resource, 0),
         sourceOperand(SM4OperandType::sampler, 0), sm4ZeroOperand, sm4ZeroOperand);
}

}  // namespace Tarn::DazedIdarodar
