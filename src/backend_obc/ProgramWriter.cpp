/*
 * Serializes a program into a byte buffer that only grows at its end. Records are written field by
 * field through writeBytes(), writeNumber() and writeCString(), so the order of the calls is the
 * layout. Instructions are first assembled in a zeroed Instruction, whose fields sit at fixed bit
 * positions, and are appended in one go by appendTo(). Checks on operands and constants run before
 * that, so a rejected instruction leaves the program as it was.
 */
#include "backend_obc/ProgramWriter.h"

#include <algorithm>
#include <array>

#include "common/ValueTypes.h"

namespace Tarn::DazedIdarodar::obc {
namespace {

using namespace OBCUtils;

// The register file travels in the same 16 bits as the index, which checkedIndex() has kept below
// the mask.
std::uint16_t registerOperand(const OBCValue& value) {
    return value.registerIndex() | (value.type() == REGISTER_INT ? OBCConstants::registerTypeMask_ : 0);
}

// ---- Records ----

template <class... Bytes>
void writeBytes(OBCProgram& program, Bytes... bytes) {
    (program.push_back(static_cast<unsigned char>(bytes)), ...);
}

// Returns the first of the new zero bytes. The pointer is good only until the program grows again,
// so use it at once. `count` must not be 0, or there would be no byte to point to.
unsigned char* extend(OBCProgram& program, std::size_t count) {
    return &*program.insert(program.end(), count, 0);
}

// Keeps the low 16 bits, so -2 is stored as FE FF. Nothing is checked here: callers must make sure
// of the range.
void writeNumber(OBCProgram& program, int value) {
    writeUInt16(extend(program, sizeof(std::uint16_t)), 0, static_cast<std::uint16_t>(value));
}

void writeNumber(OBCProgram& program, float value) {
    writeFloat(extend(program, sizeof value), 0, value);
}

// Without a zero in the text, find() gives npos and substr() keeps all of it.
void writeCString(OBCProgram& program, std::string_view text) {
    text = text.substr(0, text.find('\0'));  // A reader would take the rest for further records.
    program.insert(program.end(), text.begin(), text.end());
    program.push_back(0);
}

// A parameter that holds none of the listed types passes, because a null `pValue` counts as
// fitting. Only integer values can therefore fail.
template <class... IntegerTypes>
bool integersFit(const DataFlow::ParameterBase* pParameter) {
    const auto fit = []<class T>(const T* pValue) {
        return !pValue || std::ranges::all_of(componentsOf(*pValue), fitsInt16);
    };
    return (fit(DataFlow::valueIf<IntegerTypes>(pParameter)) && ...);
}

/// False, with nothing written, when the parameter does not hold a `T`.
template <class T>
bool writeMetadataValue(OBCProgram& program, Tag tag, int code, const DataFlow::ParameterBase* pParameter) {
    const T* pValue = DataFlow::valueIf<T>(pParameter);
    if (!pValue) return false;

    // Nothing may be written before the test above, as writeMetadataRecord() tries one type after
    // another on the same program.
    writeBytes(program, tag, code);
    writeCString(program, pParameter->name());
    if constexpr (std::is_same_v<T, TarnString>) {
        writeCString(program, *pValue);
    } else {
        for (const auto component : componentsOf(*pValue)) writeNumber(program, component);
    }
    return true;
}

// The code of a type is its place in the list, counted from 1. The fold runs from left to right
// and stops at the first type that matches, so at most one record is written, and none for a type
// outside the list.
template <class... TypesInCodeOrder>
void writeMetadataRecord(OBCProgram& program, Tag tag, const DataFlow::ParameterBase* pParameter) {
    int code = 0;
    (writeMetadataValue<TypesInCodeOrder>(program, tag, ++code, pParameter) || ...);
}

// ---- Instructions ----

/// An instruction being put together. Fields that are not written are zero.
class Instruction {
public:
    // The opcode is the first byte, and the initializer zeroes the rest of the array.
    explicit Instruction(Opcode opcode) : bytes_{static_cast<unsigned char>(opcode)} {}

    unsigned char* bytes() { return bytes_.data(); }

    // The mask is written for vectors only, since mask() fails for a matrix, whose size goes into
    // the instruction by way of writeRegister().
    Instruction& writeDestination(const OBCValue& dest) {
        writeRegister(kDestRegisterBit, dest);
        if (!dest.isMatrix()) writeBits(bytes(), kDestMask, dest.mask());
        return *this;
    }

    // Selectors hold component numbers, not swizzle positions. For y and z (mask 6) read with
    // swizzle {1, 0}, position 1 is bit 2, which is component 2, and position 0 is component 1, so
    // the selectors are 2 and 1. The size field holds the count less one, here 1. A matrix has no
    // swizzle and stops after its register.
    Instruction& writeSource(const SourceFields& fields, const OBCValue& src) {
        writeRegister(fields.registerBit, src);
        if (src.isMatrix()) return *this;

        writeBits(bytes(), fields.selectSize, src.nComponents() - 1);
        int place = 0;
        for (const int position : src.swizzleIndices())
            writeBits(bytes(), fields.selector(place++), bitPosition(kMaskXYZW, subset(src.mask(), position, 1)));
        return *this;
    }

    // The buffer has room for the longest instruction, a selection with its three sources. Any
    // other opcode appends just the first kInstructionSize bytes.
    void appendTo(OBCProgram& program) const {
        const int size = Opcode{bytes_[0]} == Opcode::selection ? kSelectionSize : kInstructionSize;
        program.insert(program.end(), bytes_.begin(), bytes_.begin() + size);
    }

private:
    void writeRegister(int bit, const OBCValue& value) {
        writeUInt16(bytes(), bit, registerOperand(value));
        // There is one size field for the whole instruction, shared by its matrix operands. Sizes
        // 2 to 4 are stored as 1 to 3, which leaves 0 for an instruction without a matrix.
        if (value.isMatrix()) writeBits(bytes(), kMatrixSizeCode, value.matrixSize() - 1);
    }

    std::array<unsigned char, kSelectionSize> bytes_;
};

// Run this before anything is appended. Conversions compare shapes alone, because their operands
// may lie in different register files.
void checkInstructionOperands(Opcode opcode, const OBCValue& dest, const OBCValue& src) {
    switch (opcode) {
        case Opcode::floatToInt:
        case Opcode::intToFloat:
        case Opcode::floatToBool:
        case Opcode::boolToFloat:
        case Opcode::intToBool:
        case Opcode::boolToInt:
            TARN_CHECK(allButRegisterTypeEqual(dest, src), "allButRegisterTypeEqual( dest, src )");
            break;
        case Opcode::vectorTimesMatrix:
        case Opcode::matrixTimesVector:
            // The vector must be `dest` and the matrix `src` for both products, as matrixSize()
            // fails for a vector.
            TARN_CHECK(vectorMatrixMatch(dest, src), "vectorMatrixMatch( dest, src )");
            break;
        case Opcode::length:
            TARN_CHECK(dest.nComponents() == 1, "dest.nComponents() == 1");
            TARN_CHECK(!src.isMatrix(), "! src.isMatrix()");
            break;
        case Opcode::any:
        case Opcode::all:
            TARN_CHECK(dest.nComponents() == 1, "dest.nComponents() == 1");
            // Both sides are booleans, which live in the integer file.
            TARN_CHECK(dest.type() == REGISTER_INT, "dest.type() == Tarn::DazedIdarodar::REGISTER_INT");
            TARN_CHECK(src.type() == REGISTER_INT, "src.type() == Tarn::DazedIdarodar::REGISTER_INT");
            break;
        default:
            // This range depends on the order of the opcodes in the enum. An opcode outside add to
            // all is rejected, so a new one has to be placed inside the range or get a case of its
            // own.
            TARN_CHECK(opcode >= Opcode::add && opcode <= Opcode::all, "false");
            TARN_CHECK(typesEqual(dest, src), "typesEqual( dest, src )");
    }
}

}  // namespace

void writeVersionRecord(OBCProgram& program) {
    writeBytes(program, Tag::version, kFormatVersion, 0, 0, 0);
}

// The length field has 16 bits, so a longer name is split: 70000 characters become records of
// 65535 and 4465. The pieces carry a length and no terminator, and an empty name writes no record.
void writeNameRecords(OBCProgram& program, std::string_view name) {
    while (!name.empty()) {
        const std::string_view piece = name.substr(0, UINT16_MAX);
        writeBytes(program, Tag::name);
        writeNumber(program, static_cast<int>(piece.size()));
        program.insert(program.end(), piece.begin(), piece.end());
        name.remove_prefix(piece.size());
    }
}

bool fitsMetadataRecord(const ParserMetadataEntry& entry) {
    return integersFit<int, int2, int3, int4>(entry.parameter().get());
}

void writeMetadataRecords(OBCProgram& program, const Metadata& entries, Tag tag) {
    for (const ParserMetadataEntry& entry : entries) {
        TARN_CHECK(fitsMetadataRecord(entry), "fitsMetadataRecord( entry )");
        // The order of these types is part of the format: float has code 1, int 8, TarnString 12
        // and bool4 16. Inserting or moving a type would change the codes of those after it.
        writeMetadataRecord<float, float2, float3, float4, float2x2, float3x3, float4x4, int, int2, int3, int4,
                            TarnString, bool, bool2, bool3, bool4>(program, tag, entry.parameter().get());
    }
}

void writeParameterRecord(OBCProgram& program, std::string_view name, Qualifier qualifier, TypeCode type,
                          const OBCValue& value) {
    writeBytes(program, Tag::parameter, qualifier, type);
    writeNumber(program, registerOperand(value));
    // The byte is ambiguous without the type code before it: 3 is either a 3x3 matrix or the mask
    // of z and w. So `type` must agree with the shape of `value`.
    writeBytes(program, value.isMatrix() ? static_cast<unsigned>(value.matrixSize()) : value.mask());
    writeCString(program, name);
}

void writeTextureRecord(OBCProgram& program, std::string_view name, int textureIndex, int nChannels) {
    // The index is stored in one byte. Checking before the first write keeps a rejected texture
    // from leaving half a record.
    TARN_CHECK(textureIndex < static_cast<int>(kMaxTextures), "textureIndex <= 255");
    writeBytes(program, Tag::texture, textureIndex, nChannels);
    writeCString(program, name);
}

// The swizzle of `dest` is lost in the encoding, so the caller has to pass one for which
// isInRegisterOrder() holds.
void emitVectorInstruction(OBCProgram& program, Opcode opcode, const OBCValue& dest, const OBCValue& src) {
    checkInstructionOperands(opcode, dest, src);
    Instruction(opcode).writeDestination(dest).writeSource(kFirstSource, src).appendTo(program);
}

void emitSelection(OBCProgram& program, const OBCValue& dest, const OBCValue& condition, const OBCValue& first,
                   const OBCValue& second) {
    // The result and both alternatives must agree in shape and register file, since either
    // alternative may end up in `dest`.
    TARN_CHECK(typesEqual(dest, first) && typesEqual(dest, second), "typesEqual( dest, src )");
    Instruction(Opcode::selection)
        .writeDestination(dest)
        .writeSource(kFirstSource, condition)
        .writeSource(kSecondSource, first)
        .writeSource(kThirdSource, second)
        .appendTo(program);
}

void emitSample(OBCProgram& program, Opcode opcode, const OBCValue& dest, const OBCValue& coordinate,
                int textureIndex) {
    Instruction sample(opcode);
    // The texture is no register operand, so its index goes straight into a field of its own.
    writeBits(sample.bytes(), kTextureIndex, textureIndex);
    sample.writeDestination(dest).writeSource(kFirstSource, coordinate).appendTo(program);
}

// There is no destination, so its fields stay zero.
void emitIf(OBCProgram& program, const OBCValue& condition) {
    Instruction(Opcode::beginIf).writeSource(kFirstSource, condition).appendTo(program);
}

// Only the opcode matters, but the instruction still takes its full kInstructionSize bytes.
void emitElse(OBCProgram& program) {
    Instruction(Opcode::beginElse).appendTo(program);
}

void emitEndif(OBCProgram& program) {
    Instruction(Opcode::endIf).appendTo(program);
}

void emitLoadIntConstant(OBCProgram& program, const OBCValue& dest, int value) {
    // Without this check the cast below would wrap silently: 40000 would be read back as -25536.
    TARN_CHECK(fitsInt16(value), "-32768 <= value && value <= 32767");
    Instruction load(Opcode::loadConstant);
    writeUInt16(load.bytes(), kConstantBit, static_cast<std::uint16_t>(value));
    load.writeDestination(dest).appendTo(program);
}

// The constant is narrowed to single precision, so 0.1 is stored as the nearest float. It starts
// at the same bit as an integer constant, and the register file of `dest` shows which of the two
// was written.
void emitLoadFloatConstant(OBCProgram& program, const OBCValue& dest, double value) {
    Instruction load(Opcode::loadConstant);
    writeFloat(load.bytes(), kConstantBit, static_cast<float>(value));
    load.writeDestination(dest).appendTo(program);
}

}  // namespace Tarn::DazedIdarodar::obc
