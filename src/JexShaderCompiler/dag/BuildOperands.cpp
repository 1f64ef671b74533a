// How each kind of SM4 operand is reached in the run-time data block.

#include <algorithm>
#include <bit>

#include "JexShaderCompiler/dag/DAGBuilder.h"
#include "JexShaderCompiler/flow/FlowGraph.h"
#include "JexShaderCompiler/runtime/DataBlocks.h"

namespace WGFShaderCompiler {
namespace {

constexpr uint32_t kPointerBytes = 8;
/// The data block has a pointer for the registers of each input vertex, and the constant buffers' pointers follow.
constexpr uint32_t kInputVertexSlots = (kJEXConstantBufferPointersOffset - kJEXInputPointerOffset) / kPointerBytes;
constexpr uint32_t kInputRegisters = 16;
constexpr uint32_t kVertexOutputRegisters = 16;
constexpr uint32_t kGeometryOutputRegisters = 32;
constexpr uint32_t kDefaultOutputRegisters = 1024;

constexpr QuadOperand kOutOfRange = makeIntImmediate(0);

std::array<QuadOperand, 4> inEveryComponent(const QuadOperand& operand) {
    return {operand, operand, operand, operand};
}

QuadOperand byteOffsetOf(uint32_t registerNumber) {
    return makeIntImmediate(registerNumber * kRegisterBytes);
}

/// Throws for the 64-bit representations.
bool isRelative(const SM4Operand& operand, uint32_t dimension) {
    switch (operand.representations[dimension]) {
        case SM4IndexRepresentation::immediate32: return false;
        case SM4IndexRepresentation::relative:
        case SM4IndexRepresentation::immediate32PlusRelative: return true;
        default: throwUnsupported();
    }
}

QuadOpcode opcodeOf(SM4Modifier modifier, QuadDataType type) {
    switch (modifier) {
        case SM4Modifier::negate: return type == DT_FLOAT ? QOP_FNEG : QOP_INEG;
        case SM4Modifier::abs: return QOP_FABS;
        case SM4Modifier::absNegate: return QOP_FNEG_ABS;
        default: throwUnsupported();
    }
}

}  // namespace

Swizzle CDAGBuilder::selectionOf(const SM4Operand& source) {
    Swizzle selection;
    for (uint32_t lane = 0; lane < 4; ++lane) selection[lane] = static_cast<uint8_t>(source.componentFor(lane));
    return selection;
}

CDAGBuilder::Value CDAGBuilder::loadOperand(const SM4Operand& source, QuadDataType type, LaneMask active) {
    return loadOperand(source, selectionOf(source), type, active);
}

CDAGBuilder::Value CDAGBuilder::loadOperand(const SM4Operand& source, const Swizzle& selection, QuadDataType type,
                                            LaneMask active) {
    const Value value = loadUnmodified(source, selection, type, active);
    if (source.modifier == SM4Modifier::none) return value;
    return buildOperation(opcodeOf(source.modifier, type), type, active, value);
}

CDAGBuilder::Value CDAGBuilder::loadUnmodified(const SM4Operand& source, const Swizzle& selection, QuadDataType type,
                                               LaneMask active) {
    const auto loadWords = [&](std::span<const uint32_t> words, size_t first) {
        Lanes values{};
        for (uint32_t lane = 0; lane < 4; ++lane) {
            if (const size_t word = first + selection[lane]; word < words.size()) values[lane] = words[word];
        }
        return loadImmediate(values, type, active);
    };

    if (source.isImmediate()) return loadWords(source.values, 0);
    if (source.type == SM4OperandType::immediateConstantBuffer && !isRelative(source, 0)) {
        return loadWords(flowGraph_.declarations().immediateConstants, source.values[0]);
    }
    if (source.type == SM4OperandType::output) throwUnsupported();
    return loadChecked(addressOf(source), selection, type, active);
}

CDAGBuilder::Value CDAGBuilder::loadChecked(const CheckedAddress& checked, const Swizzle& selection, QuadDataType type,
                                            LaneMask active) {
    if (checked.inRange.isImmediate()) return loadImmediate({}, type, active);
    const Value value = loadFrom(checked.address, selection, type, active);
    if (checked.inRange.isEmpty()) return value;
    return buildOperation(QOP_AND, DT_INT, active, value, inEveryComponent(checked.inRange));
}

void CDAGBuilder::storeOperand(const SM4Operand& destination, Value value, QuadDataType type, bool saturate) {
    using enum SM4OperandType;
    if (destination.isNull()) return;
    const bool writable = destination.type == temp || destination.type == output || destination.type == indexableTemp;
    if (!writable || destination.selectionMode != SM4SelectionMode::mask) throwUnsupported();

    const LaneMask written = destination.writeMask();
    const auto [address, inRange] = addressOf(destination);
    if (written == 0 || inRange.isImmediate()) return;

    if (saturate) {
        // In this order of operands a NaN saturates to zero.
        const Value zero = inEveryComponent(makeFloatImmediate(0));
        const Value one = inEveryComponent(makeFloatImmediate(std::bit_cast<uint32_t>(1.0f)));
        value = buildOperation(QOP_MAX, DT_FLOAT, written, value, zero);
        value = buildOperation(QOP_MIN, DT_FLOAT, written, one, value);
    }
    if (!inRange.isEmpty()) {
        // A store out of range has been aimed at the first element, and writes back what is there.
        const Value old = loadFrom(address, kIdentitySwizzle, type, written);
        value = buildOperation(QOP_MOVC, type, written, inEveryComponent(inRange), value, old);
    }
    storeTo(address, value, type, written);
}

Quad CDAGBuilder::makeLoad(const Address& address, QuadDataType type) {
    const QuadOpcode direct = type == DT_FLOAT ? QOP_LOAD_FLOAT : QOP_LOAD_INT;
    const QuadOpcode indirect = type == DT_FLOAT ? QOP_LOAD_FLOAT_INDIRECT : QOP_LOAD_INT_INDIRECT;
    Quad load{
        address.isDirect() ? direct : indirect, {newTemp(type), address.base, address.offset}, address.arrayNumber};
    if (address.isDirect()) load.operands[1].dataType = type;
    return load;
}

Quad CDAGBuilder::makeStore(const Address& address, QuadDataType type) {
    const QuadOpcode direct = type == DT_FLOAT ? QOP_STORE_FLOAT : QOP_STORE_INT;
    const QuadOpcode indirect = type == DT_FLOAT ? QOP_STORE_FLOAT_INDIRECT : QOP_STORE_INT_INDIRECT;
    Quad store = makeLoad(address, type);
    store.opcode = address.isDirect() ? direct : indirect;
    return store;
}

CDAGBuilder::CheckedAddress CDAGBuilder::addressOf(const SM4Operand& operand) {
    switch (operand.type) {
        case SM4OperandType::temp: return {addressOfTemp(indexBelow(kJEXPrimitiveIdRegister, operand.index())), {}};
        case SM4OperandType::inputPrimitiveId: return {addressOfTemp(kJEXPrimitiveIdRegister), {}};
        case SM4OperandType::input: return {addressOfInput(operand), {}};
        case SM4OperandType::constantBuffer:
        case SM4OperandType::immediateConstantBuffer: return {addressOfConstant(operand), {}};
        case SM4OperandType::output: return addressOfOutput(operand);
        case SM4OperandType::indexableTemp: return addressOfArrayElement(operand);
        case SM4OperandType::sampler:
        case SM4OperandType::resource:
        case SM4OperandType::label:
        case SM4OperandType::null: return {{}, kOutOfRange};  // These have no value.
        default: throwUnsupported();
    }
}

CDAGBuilder::Address CDAGBuilder::addressOfTemp(uint32_t number) const {
    const Declarations& declarations = flowGraph_.declarations();
    const bool insideAnArray = number >= declarations.tempCount && number < declarations.totalTemps;
    if (insideAnArray) throwUnsupported();
    return {{DT_INT, LOC_TEMP, {number * kRegisterBytes}}, {}};
}

/// Only a geometry program names a vertex, and only one whose pointer the block has: the slot of any other vertex
/// holds something else. A vertex chosen at run time could be any of them, and is refused.
CDAGBuilder::Address CDAGBuilder::addressOfInput(const SM4Operand& operand) {
    const uint32_t dimension = operand.indexDimension == 2 ? 1 : 0;
    uint32_t vertex = 0;
    if (dimension == 1) {
        if (flowGraph_.shaderType() != SM4ProgramType::geometry || isRelative(operand, 0)) throwUnsupported();
        vertex = indexBelow(kInputVertexSlots, operand.index(0));
    }
    const QuadOperand pointer = buildLoadPointer(kJEXInputPointerOffset + vertex * kPointerBytes);
    if (isRelative(operand, dimension)) {
        const QuadOperand index = buildIndex(operand, dimension);
        const QuadOperand wrapped = buildNode(indexOpcodes_.mask, DT_INT, index, makeIntImmediate(kInputRegisters - 1));
        return {pointer, buildRegisterByteOffset(wrapped, 0)};
    }
    return {pointer, byteOffsetOf(indexBelow(kInputRegisters, operand.index(dimension)))};
}

/// Only a constant index below the declared size goes without the run-time check of an element address.
CDAGBuilder::Address CDAGBuilder::addressOfConstant(const SM4Operand& operand) {
    const auto element = [&](const QuadOperand& pointer, const QuadOperand& index, uint32_t buffer) {
        return Address{buildNode(QOP_ELEMENT_ADDRESS, DT_ADDRESS, pointer, index, makeIntImmediate(buffer)),
                       byteOffsetOf(0)};
    };

    if (operand.type == SM4OperandType::immediateConstantBuffer) {
        const QuadOperand pointer = buildLoadPointer(kJEXImmediateConstantsPointerOffset);
        return element(pointer, buildIndex(operand, 0), kImmediateConstantBuffer);
    }
    const uint32_t buffer = indexBelow(kJEXNumConstantBuffers, operand.index(0));
    const QuadOperand pointer = buildLoadPointer(kJEXConstantBufferPointersOffset + buffer * kPointerBytes);
    if (isRelative(operand, 1)) return element(pointer, buildIndex(operand, 1), buffer);
    const uint32_t index = operand.index(1);
    if (index < flowGraph_.declarations().constantBufferSizes[buffer]) return {pointer, byteOffsetOf(index)};
    return element(pointer, makeIntImmediate(index), buffer);
}

CDAGBuilder::CheckedAddress CDAGBuilder::addressOfOutput(const SM4Operand& operand) {
    const uint32_t declared = flowGraph_.declarations().outputCount;
    const QuadOperand pointer = buildLoadPointer(kJEXOutputPointerOffset);
    if (!isRelative(operand, 0)) {
        if (operand.index() >= std::max(declared, kDefaultOutputRegisters)) return {{}, kOutOfRange};
        return {{pointer, byteOffsetOf(operand.index())}, {}};
    }

    const QuadOperand index = buildIndex(operand, 0);
    const SM4ProgramType shaderType = flowGraph_.shaderType();
    if (shaderType != SM4ProgramType::vertex && shaderType != SM4ProgramType::geometry) {
        return buildCheckedAddress({pointer, {}}, index, {0, declared != 0 ? declared : kDefaultOutputRegisters});
    }
    const uint32_t count = shaderType == SM4ProgramType::vertex ? kVertexOutputRegisters : kGeometryOutputRegisters;
    const QuadOperand wrapped = buildNode(indexOpcodes_.mask, DT_INT, index, makeIntImmediate(count - 1));
    return {{pointer, buildRegisterByteOffset(wrapped, 0)}, {}};
}

CDAGBuilder::CheckedAddress CDAGBuilder::addressOfArrayElement(const SM4Operand& operand) {
    const uint32_t array = operand.index(0);
    if (!isRelative(operand, 1)) return addressOfElement(array, operand.index(1));
    const RegisterRange range = flowGraph_.declarations().rangeOfArray(array);
    if (range.size() == 0) return {{}, kOutOfRange};
    return buildCheckedAddress({{}, {}, array}, buildIndex(operand, 1), range);
}

CDAGBuilder::CheckedAddress CDAGBuilder::addressOfElement(uint32_t array, uint32_t element) const {
    const RegisterRange range = flowGraph_.declarations().rangeOfArray(array);
    if (element >= range.size()) return {{}, kOutOfRange};
    return {{{DT_INT, LOC_INDEXABLE_TEMP, {(range.first + element) * kRegisterBytes}}, {}, array}, {}};
}

QuadOperand CDAGBuilder::buildLoadPointer(uint32_t offset, const QuadOperand& index) {
    return buildNode(QOP_LOAD_POINTER, DT_ADDRESS, {DT_ADDRESS, LOC_DATA_BLOCK, {offset}}, index);
}

/// The value of a relative index; in Packed code it fills every lane.
QuadOperand CDAGBuilder::buildIndex(const SM4Operand& operand, uint32_t dimension) {
    const SM4OperandIndex& index = operand.indices[dimension];
    CheckedAddress holder;
    if (index.relativeType == SM4OperandType::temp) {
        holder.address = addressOfTemp(indexBelow(kJEXPrimitiveIdRegister, index.relativeFirstIndex));
    } else if (index.relativeType == SM4OperandType::indexableTemp) {
        holder = addressOfElement(index.relativeFirstIndex, index.relativeSecondIndex);
    } else {
        throwUnsupported();
    }

    const auto c = static_cast<uint8_t>(indexBelow(4, index.relativeComponent));
    const QuadOperand value = loadChecked(holder, {c, c, c, c}, DT_INT, componentCount_ == 1 ? kAllLanes : 1)[0];
    if (operand.representations[dimension] == SM4IndexRepresentation::relative || index.immediate == 0) return value;
    return buildNode(indexOpcodes_.addUnscaled, DT_INT, value, makeIntImmediate(index.immediate));
}

QuadOperand CDAGBuilder::buildRegisterByteOffset(const QuadOperand& index, uint32_t first) {
    const QuadOperand shift = makeIntImmediate(std::countr_zero(kRegisterBytes));
    const QuadOperand offset = buildNode(indexOpcodes_.shiftLeft, DT_INT, index, shift);
    return first == 0 ? offset : buildNode(indexOpcodes_.add, DT_INT, offset, byteOffsetOf(first));
}

/// An index out of range becomes 0, so that the access itself is always safe and needs no branch.
CDAGBuilder::CheckedAddress CDAGBuilder::buildCheckedAddress(Address address, const QuadOperand& index,
                                                             RegisterRange range) {
    const QuadOperand inRange = buildNode(QOP_ULT, DT_INT, index, makeIntImmediate(range.size()));
    address.offset = buildRegisterByteOffset(buildNode(QOP_AND, DT_INT, index, inRange), range.first);
    return {address, inRange};
}

}  // namespace WGFShaderCompiler
