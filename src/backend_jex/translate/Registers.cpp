// Which register each value of the module lives in.

#include <bit>

#include "backend_jex/translate/IRtoSM4Instruction.h"
#include "backend_jex/translate/RegisterTypes.h"
#include "backend_utils/InternalConstants.h"

namespace Tarn::DazedIdarodar {
namespace {

using namespace SM4;
using enum SM4OperandType;

// Gives the word that an immediate carries: 1.0f becomes 0x3f800000, an int of -1 becomes
// 0xffffffff, and true becomes 1.
uint32_t bitsOf(const ir::AtomicValue& value) {
    if (value.type()->isAtomicFloat()) return std::bit_cast<uint32_t>(value.getFloat());
    return value.type()->isAtomicInt() ? value.getInt() : value.getBool();
}

Operand operandOfType(const SM4Operand& firstRegister, const TType& type) {
    // An image counts as one component, its index, even if it has four channels. A matrix gets as
    // many columns as components, which matches registerCountOfType.
    const uint32_t size = type.getBasicType() == EbtImageRef ? 1 : type.getNominalSize();
    return {firstRegister, size, type.isMatrix() ? size : 1};
}

}  // namespace

void IRtoSM4Instruction::setupKernelRegisters() {
    // Images come first, so their tables take constant slots ahead of the parameters.
    addImages();
    for (const auto& pGlobal : m_pModule->globals())
        if (!pGlobal->type()->isImage() && registerCountOfType(*pGlobal->type()) > 0) addGlobal(*pGlobal);

    if (!isPerPixel()) return;
    // addWritableGlobal adds an entry for each output that it publishes, so a per-pixel function
    // with no output or with two stops here.
    TARN_CHECK(m_outputRegMap.size() == 1, "The name of the output is reserved");
    publish(inTexCoordRegisterName(), {input, allocInputRegister(), 1, TType(EbtFloat, EvqVarying, 2)});
    publish(inDestIntRectRegisterName(), {constantBuffer, allocConstantBufferSlot(1), 1, TType(EbtInt, EvqUniform, 4)});
}

void IRtoSM4Instruction::addImages() {
    auto& indices = *m_pImageNameToIndexMap;
    for (const auto& pGlobal : m_pModule->globals()) {
        if (!pGlobal->type()->isImage()) continue;
        // An image's index is its place among the module's images. It serves as resource register,
        // as position in the tables and as the immediate that operandOf returns.
        const auto index = static_cast<uint32_t>(indices.size());
        const TarnString& name = pGlobal->id().name();
        indices.emplace(name, index);
        m_published[pGlobal.get()] = &publish(name, {resource, index, 1, ttypeOf(*pGlobal->type(), EvqTemporary)});

        if (index == 0) declareSampler();
        // Only an image that is sampled must have a resource, and the output behind sixteen inputs never is.
        if (index < kJEXNumResources) declareResource(index);
    }

    const auto nImages = static_cast<uint32_t>(indices.size());
    const auto addTable = [&](const ImageTable& table) {
        // One slot holds a register for each image. Every register is published under its image's
        // own name, and the whole slot as an array under the table's name.
        const uint32_t slot = allocConstantBufferSlot(nImages);
        TType type(EbtFloat, EvqUniform, table.nComponents);
        for (const auto& [name, index] : indices)
            publish(table.registerName(name), {constantBuffer, slot, 1, type, index});
        // The array size is set after the loop, so that the entries above describe a single
        // register.
        type.setArraySize(static_cast<int>(nImages));
        publish(table.mapName(), {constantBuffer, slot, nImages, type});
    };
    for (const ImageTable& table : {kPixelSizeTable, kDeltaTable, kOffsetTable}) addTable(table);
    if (!isPerPixel() && nImages > 0) addTable(kDODTable);
}

void IRtoSM4Instruction::addGlobal(const ir::VariableValue& global) {
    const TarnString& name = global.id().name();
    const ir::Type& type = *global.type();

    // Variables that the code writes get temps whatever the role. Parameters that are not produced
    // come from constant buffers. What remains is read from a constant buffer in a region
    // function, and lies in an indexable array in the others.
    if (global.mutability() == ir::VariableValue::ReadWriteGlobal) {
        addWritableGlobal(global);
    } else if (global.mutability() == ir::VariableValue::Read && !global.isProduced()) {
        m_published[&global] = &addConstantParameter(name, type, EvqUniform);
    } else if (m_role == EntryRole::region) {
        m_published[&global] = &addConstantParameter(asInputRegisterName(name), type, EvqUniform);
    } else {
        const uint32_t size = registerCountOfType(type);
        m_published[&global] =
            &publish(name, {indexableTemp, allocIndexableTempArray(size), size, ttypeOf(type, EvqTemporary)});
    }
}

void IRtoSM4Instruction::addWritableGlobal(const ir::VariableValue& global) {
    const TarnString& name = global.id().name();
    const ir::Type& type = *global.type();
    TARN_CHECK(!ttypeOf(type, EvqTemporary).isArray(), "!pVal->type()->isArray()");

    // operandOf looks in registerMap before m_published, so it answers with this temp even where a
    // region function also publishes an input for the variable below.
    const Operand variable = registerMap[&global] = newTempFor(type);
    m_writableGlobals.push_back(variable);
    // Nobody outside sees the variables through which fused kernels hand their pixels on.
    if (name.starts_with(InternalConstants::connectingVariableName_)) return;

    if (m_role == EntryRole::region) {
        m_published[&global] = &addConstantParameter(asInputRegisterName(name), type, EvqUniform);
    } else {
        m_outputRegMap.emplace_back(registerOf(addOutput(name, type)), variable);
        m_outputName = name;
    }
}

RegInfo& IRtoSM4Instruction::addConstantParameter(const TarnString& name, const ir::Type& type, TQualifier qualifier) {
    const uint32_t size = registerCountOfType(type);
    TARN_CHECK(size > 0, "numRegs");
    // A parameter's registers count from zero in its own slot: a 3x3 matrix fills registers 0 to
    // 2.
    return publish(
        name, {constantBuffer, allocConstantBufferSlot(size, qualifier == EvqUniform), size, ttypeOf(type, qualifier)});
}

RegInfo& IRtoSM4Instruction::addOutput(const TarnString& name, const ir::Type& type) {
    // Outputs lie in a row: after a 3x3 matrix at 0, the next one starts at 3.
    const uint32_t size = registerCountOfType(type);
    return publish(name, {output, allocOutputRegisters(size), size, ttypeOf(type, EvqOut)});
}

RegInfo& IRtoSM4Instruction::publish(const TarnString& name, const RegInfo& info) {
    // m_published keeps pointers to these entries while later calls add more, so RegisterMap must
    // not move its entries.
    const auto [entry, bNew] = m_pParamRegMap->emplace(name, info);
    TARN_CHECK(bNew, "The name '" + name + "' is reserved");
    return entry->second;
}

Operand IRtoSM4Instruction::newTempFor(const ir::Type& type) {
    return operandOfType(sourceOperand(temp, allocTempRegisters(registerCountOfType(type))),
                         ttypeOf(type, EvqTemporary));
}

Operand IRtoSM4Instruction::registerOf(const RegInfo& info) {
    // These two are addressed by slot or array first, then by the register within it: start 2 and
    // offset 1 in a constant buffer mean register 1 of buffer 2.
    const bool bTwoIndices = info.mRegType == constantBuffer || info.mRegType == indexableTemp;
    return operandOfType(bTwoIndices ? sourceOperand2D(info.mRegType, info.mStartOffset, info.mSlotOffset)
                                     : sourceOperand(info.mRegType, info.mStartOffset),
                         info.mType);
}

Operand IRtoSM4Instruction::read(RegInfo& info) {
    // registerOf alone leaves this mark unset, as for the outputs in addWritableGlobal.
    info.mRead = true;
    return registerOf(info);
}

Operand IRtoSM4Instruction::read(const TarnString& name) {
    const auto entry = m_pParamRegMap->find(name);
    TARN_CHECK(entry != m_pParamRegMap->end(), "it != registerMap.end()");
    return read(entry->second);
}

Operand IRtoSM4Instruction::operandOf(const ir::Value& value) {
    if (ir::isa<ir::ConstantValue>(&value)) return constantOperand(value);
    if (const auto known = registerMap.find(&value); known != registerMap.end()) return known->second;
    if (const auto known = m_published.find(&value); known != m_published.end()) {
        RegInfo& info = *known->second;
        // An image is named by its index as an immediate, which does not set mRead.
        return info.mRegType == resource ? Operand(static_cast<int>(info.mStartOffset)) : read(info);
    }

    // A value gets its registers when it is first named. In a loop's step that can be before it is computed.
    TARN_CHECK(!ir::isa<ir::PhiFunction>(&value), "false && \"Phi should be removed already\"");
    TARN_CHECK(ir::isa<Instruction>(&value) || ir::isa<ir::Argument>(&value) || ir::isa<ir::VariableValue>(&value),
               "false && \"operand not found\"");
    return registerMap[&value] = newTempFor(*value.type());
}

Operand IRtoSM4Instruction::constantOperand(const ir::Value& constant) {
    if (const auto* pScalar = ir::as<ir::ConstantAtomicValue>(&constant))
        return {immediateOperand(bitsOf(*pScalar->value())), 1};

    if (const auto* pVector = ir::as<ir::ConstantVectorValue>(&constant)) {
        const auto& elements = pVector->value()->elements();
        SM4Operand words = immediateOperand4(0, 0, 0, 0);
        // Words past the last element stay zero and outside the operand's size.
        for (size_t i = 0; i < elements.size(); ++i) words.values.at(i) = bitsOf(*elements[i]);
        return {words, elements.size()};
    }

    // A matrix is moved into temps column by column. operandOf does not keep the result, so each
    // mention of the constant takes new registers and emits the moves again.
    const Operand matrix = newTempFor(*constant.type());
    const auto& columns = ir::as<ir::ConstantMatrixValue>(&constant)->value()->elements();
    for (uint32_t index = 0; index < columns.size(); ++index) {
        // A column shorter than four repeats its last value: (1, 2) becomes (1, 2, 2, 2).
        const auto row = [&](size_t i) { return columns[index][std::min(i, columns[index].size() - 1)]; };
        emitMov(matrix.column(index), floatOperand4(row(X), row(Y), row(Z), row(W)));
    }
    return matrix;
}

}  // namespace Tarn::DazedIdarodar
