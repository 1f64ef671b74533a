/*
 * Walks a byte program from front to back and turns each item into a command with its text, byte
 * range and indent. The first byte of an item tells whether it is a selection, a record or another
 * instruction, and so how its bytes are read. Parameter and texture records fill two name maps as
 * they pass, and the instructions after them use those names for their operands. The walk
 * therefore has to keep to program order, and one reader serves for one pass.
 */
#include "backend_obc/OBCDisassembler.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "backend_obc/OBCInstructionSet.h"
#include "backend_obc/OBCValue.h"
#include "common/NumberText.h"
#include "parser/Message.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

using namespace obc;
using namespace OBCUtils;

constexpr std::string_view kComponentLetters = "xyzw";

/// The bytes of one instruction.
using Instruction = const unsigned char*;

Opcode opcodeOf(Instruction instruction) {
    return Opcode{instruction[0]};
}

/// Zero when no operand is a matrix.
int readMatrixSize(Instruction instruction) {
    // There is no matrix of size 1, so the codes skip it: code 1 means 2x2 and code 2 means 3x3.
    const int code = readBits(instruction, kMatrixSizeCode);
    return code == 0 ? 0 : code + 1;
}

RegisterType registerTypeOf(unsigned operand) {
    return operand & OBCConstants::registerTypeMask_ ? REGISTER_INT : REGISTER_FLOAT;
}

int registerIndexOf(unsigned operand) {
    return operand & ~OBCConstants::registerTypeMask_;
}

// Nothing is reserved here: the components are empty ones, as many as the mask has bits. The value
// serves as a key into the register names.
OBCValue vectorAt(unsigned operand, unsigned mask) {
    return {registerTypeOf(operand), registerIndexOf(operand), mask, OBCValue::Components(nBitsSet(mask))};
}

OBCValue matrixAt(unsigned operand, int size) {
    return {registerIndexOf(operand), size, {}};
}

TarnString registerText(unsigned operand) {
    return (registerTypeOf(operand) == REGISTER_INT ? 'i' : 'f') + toText(registerIndexOf(operand));
}

TarnString floatText(float value) {
    // Zero is handled apart because the stream would write it as "0.00000". Negative zero also
    // equals 0, so only its sign bit tells the two apart.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    std::ostringstream text;
    // Without this a global locale could put a comma in place of the decimal point.
    text.imbue(std::locale::classic());
    // `showpoint` keeps whole numbers recognisable as floats: 1 becomes "1.00000". The default
    // precision gives six significant digits, so the text may be rounded.
    text << std::showpoint << value;
    return TarnString(text.view());
}

TarnString callText(std::string_view function, const TarnString& first, const TarnString& second) {
    return message(function, "( ", first, ", ", second, " )");
}

TarnString comparisonText(Opcode opcode, int nComponents, const TarnString& dest, const TarnString& src) {
    // One answer for all components together, left in `i0.x`. The destination operand of a
    // comparison is only read; the result goes to register i0.
    const auto asWhole = [&](std::string_view op) { return message("i0.x = ( ", dest, op, src, " ) ? 1 : 0"); };
    const auto componentwise = [&](std::string_view function) {
        // The GLSL functions such as `lessThan` take vectors, so a single component has no such
        // form. For `lt` and `lteq` the plain operator is used then; `vectorEqual` and
        // `vectorNotEqual` throw.
        TARN_CHECK(nComponents != 1, "false");
        return message("i0.", kComponentLetters.substr(0, nComponents), " = ", callText(function, dest, src));
    };
    switch (opcode) {
        case Opcode::eq: return asWhole(" == ");
        case Opcode::neq: return asWhole(" != ");
        case Opcode::lt: return nComponents == 1 ? asWhole(" < ") : componentwise("lessThan");
        case Opcode::lteq: return nComponents == 1 ? asWhole(" <= ") : componentwise("lessThanEqual");
        case Opcode::vectorEqual: return componentwise("equal");
        case Opcode::vectorNotEqual: return componentwise("notEqual");
        default: TARN_FAIL("false");
    }
}

/// For an opcode that means nothing special with such operands.
TarnString plainText(Opcode opcode, const TarnString& dest, const TarnString& src) {
    return message(opcodeName(opcode), " ", dest, " ", src);
}

/// Goes through a program once, and learns the names of registers and images from its records on the way.
class ProgramReader {
public:
    explicit ProgramReader(const OBCProgram& program) : program_(program) {}

    // Equality is enough, since `take` never moves the position past the end.
    bool atEnd() const { return position_ == program_.size(); }

    OBCDisassembler::CommandData readCommand() {
        const int start = static_cast<int>(position_);
        // Only a look ahead: the byte is not consumed, and disassembleItem reads it again.
        const Opcode opcode{program_[position_]};
        // An `else` steps back before its own line and forward after it, so it lines up with its
        // `if`: the lines if, body, else, body, endIf get 0, 1, 0, 1, 0. An `endIf` without an
        // `if` stays at 0.
        if (opcode == Opcode::beginElse || opcode == Opcode::endIf) indent_ = std::max(indent_ - 1, 0);
        const int indent = indent_;
        if (opcode == Opcode::beginIf || opcode == Opcode::beginElse) ++indent_;

        // This moves `position_` over the whole item, so `start` has to be read before it and the
        // end after it.
        TarnString text = disassembleItem();
        return {start, static_cast<int>(position_), std::move(text), indent};
    }

private:
    // ---- Reading ----

    const unsigned char* take(std::size_t count) {
        // Written as a subtraction because `position_ + count` could overflow, while `position_`
        // is never greater than the size. The check comes before the move, so a failed read leaves
        // the position where it was.
        TARN_CHECK(count <= program_.size() - position_, "the program does not end within an item");
        return program_.data() + std::exchange(position_, position_ + count);
    }

    unsigned char readByte() { return *take(1); }
    std::uint16_t readInt() { return readUInt16(take(sizeof(std::uint16_t)), 0); }

    // The closing zero byte is consumed but not added. If there is none, readByte throws at the
    // end of the program.
    TarnString readString() {
        TarnString text;
        while (const unsigned char byte = readByte()) text += static_cast<char>(byte);
        return text;
    }

    // ---- Records ----

    TarnString disassembleItem() {
        // There must be a byte left, which the loop in the constructor makes sure of through
        // atEnd.
        const unsigned char first = program_[position_];
        if (Opcode{first} == Opcode::selection) return disassembleSelection(take(kSelectionSize));
        // Every first byte outside the range of tags is taken for an instruction, even one that
        // names no known opcode.
        if (Tag{first} < Tag::kernelMetadata || Tag{first} > Tag::version)
            return disassembleInstruction(take(kInstructionSize));

        // The tag is consumed here, so the functions for the records start at the byte after it.
        switch (Tag{readByte()}) {
            case Tag::version: return "version " + toText(static_cast<int>(readUInt32(take(sizeof(std::uint32_t)))));
            case Tag::name: return disassembleComment();
            case Tag::parameter: return disassembleParameter();
            case Tag::texture: return disassembleTexture();
            case Tag::kernelMetadata:
            case Tag::parameterMetadata: return disassembleMetadata();
        }
        TARN_FAIL("false");
    }

    TarnString disassembleComment() {
        // The text is counted, not ended by a zero, so it may contain zero bytes.
        const int length = readInt();
        TarnString text = message("Comment length = ", toText(length), "  ");
        for (int i = 0; i < length; ++i) {
            const unsigned char byte = readByte();
            // Bytes 32 to 127 are printed as they are. Others go through hexByte, so a line feed
            // in a comment cannot break the line in two.
            text += byte >= ' ' && byte <= INT8_MAX ? TarnString(1, static_cast<char>(byte)) : hexByte(byte);
        }
        return text;
    }

    TarnString disassembleParameter() {
        // Each field is read in a statement of its own, as the reads must follow the order of the
        // bytes and the order of evaluation in an argument list is open.
        const Qualifier qualifier{readByte()};
        const TypeCode type{readByte()};
        const unsigned operand = readInt();
        // Has two meanings: the size for a matrix, the component mask for a vector.
        const unsigned char shape = readByte();
        const TarnString name = readString();

        const bool bMatrix = codedType(type).bMatrix;
        // Formatted before the name is entered below. The other way round, the lookup in
        // formatRegister would add the name in braces to a line that already begins with it.
        const TarnString place = bMatrix ? formatRegisterMatrix(operand, shape) : formatRegister(operand, shape);
        registerNames_[bMatrix ? matrixAt(operand, shape) : vectorAt(operand, shape)] = name;
        return message(name, " ", typeCodeName(type), " ", qualifierName(qualifier), " ", place);
    }

    TarnString disassembleTexture() {
        const int index = readByte();
        const int nChannels = readByte();
        const TarnString& name = textureNames_[index] = readString();
        return message(name, " image", toText(nChannels), " ", toText(index));
    }

    TarnString disassembleMetadata() {
        const TypeCode code{readByte()};
        const CodedType& type = codedType(code);
        // A read inside an argument list is fine here because it is the only one.
        TarnString text = message(type.name, " ", readString(), " : ");
        if (code == TypeCode::string) text += readString() + ' ';
        for (int i = 0; i < type.nComponents(); ++i) {
            // A float takes four bytes and a component of any other type two, so three floats take
            // 12 bytes and three ints 6.
            text += type.basicType == EbtFloat ? floatText(readFloat(take(sizeof(float)), 0)) : toText(readInt());
            text += ' ';
        }
        return text;
    }

    // ---- Instructions ----

    TarnString disassembleInstruction(Instruction instruction) {
        switch (const Opcode opcode = opcodeOf(instruction)) {
            case Opcode::sampleNearest:
            case Opcode::sampleLinear: {
                // An index that no record has named gets an empty entry, so the image prints as
                // nothing. That insertion is why this method is not const.
                const TarnString& image = textureNames_[readBits(instruction, kTextureIndex)];
                return dest(instruction) + " = " + callText(opcodeName(opcode), image, src(instruction));
            }
            case Opcode::loadConstant: return disassembleLoadConstant(instruction);
            case Opcode::beginIf: return message(opcodeName(opcode), " ", src(instruction));
            case Opcode::beginElse:
            case Opcode::endIf: return TarnString(opcodeName(opcode));
            default:
                if (readMatrixSize(instruction) == 0) return disassembleVector(instruction);
                // With a matrix size set, an empty mask means that the destination is a matrix as
                // well. A mask with bits means a vector destination and a matrix source.
                return readBits(instruction, kDestMask) == 0 ? disassembleMatrix(instruction)
                                                             : disassembleMatrixWithDestMask(instruction);
        }
    }

    // The instructions have two addresses: the destination is also the first operand. That is why
    // many are printed as compound assignments, and why `d` appears on both sides of calls such as
    // `pow` and `min`.
    TarnString disassembleVector(Instruction instruction) const {
        const Opcode opcode = opcodeOf(instruction);
        const unsigned mask = readBits(instruction, kDestMask);
        const TarnString d = dest(instruction);
        const TarnString s = src(instruction);
        const auto function = [&](std::string_view name) { return message(d, " = ", name, "( ", s, " )"); };

        using enum Opcode;
        switch (opcode) {
            case add: return d + " += " + s;
            case sub: return d + " -= " + s;
            case mul: return d + " *= " + s;
            case idiv: return d + " /= " + s;
            case copy: return d + " = " + s;
            case reciprocal: return d + " = 1.0 / " + s;
            case reciprocalSqrt: return function("1.0 / sqrt");
            case logicalNot: return d + " = ! " + s;
            case logicalAnd: return d + " &&= " + s;
            case logicalOr: return d + " ||= " + s;
            case logicalXor: return d + " ^^= " + s;
            // clang-format off
            case floatToInt: case boolToInt: return function("int");
            case intToFloat: case boolToFloat: return function("float");
            case floatToBool: case intToBool: return function("bool");
            case sin: case cos: case tan: case asin: case acos: case atan: case exp: case exp2: case log: case log2:
            case sqrt: case abs: case sign: case floor: case ceil: case fract: case normalize: case length: case any:
            case all:
                return function(opcodeName(opcode));
            case atan2: case pow: case mod: case min: case max: case step: case cross:
                return d + " = " + callText(opcodeName(opcode), d, s);
            case distance: case dot:
                // These read whole vectors but write one number, into the first component of the
                // mask: "f2.x = dot( f2.xyz, f3.xyz )".
                return formatRegister(readUInt16(instruction, kDestRegisterBit), subset(mask, 0, 1)) + " = " +
                       callText(opcodeName(opcode), d, s);
            case eq: case neq: case lt: case lteq: case vectorEqual: case vectorNotEqual:
                return comparisonText(opcode, nBitsSet(mask), d, s);
            // clang-format on
            default: return plainText(opcode, d, s);
        }
    }

    TarnString disassembleMatrix(Instruction instruction) const {
        const TarnString d = destMatrix(instruction);
        const TarnString s = srcMatrix(instruction);
        switch (const Opcode opcode = opcodeOf(instruction)) {
            case Opcode::add: return d + " += " + s;
            case Opcode::sub: return d + " -= " + s;
            // The extra word sets this apart from the algebraic product, `matrixTimesMatrix`,
            // which is printed with a bare "*=".
            case Opcode::mul: return d + " componentwise *= " + s;
            case Opcode::reciprocal: return d + " = 1.0 / " + s;
            case Opcode::copy: return d + " = " + s;
            case Opcode::matrixTimesMatrix: return d + " *= " + s;
            default: return plainText(opcode, d, s);
        }
    }

    TarnString disassembleMatrixWithDestMask(Instruction instruction) const {
        const TarnString d = dest(instruction);
        const TarnString s = srcMatrix(instruction);
        switch (const Opcode opcode = opcodeOf(instruction)) {
            case Opcode::vectorTimesMatrix: return d + " *= " + s;
            // The vector stands to the right of the matrix here, so "*=" would show the wrong
            // order; in `vectorTimesMatrix` it stands to the left, and "*=" fits.
            case Opcode::matrixTimesVector: return d + " = " + s + " * " + d;
            default: return plainText(opcode, d, s);
        }
    }

    TarnString disassembleLoadConstant(Instruction instruction) const {
        // The type of the destination register decides how the constant's bytes are read: as a
        // 16-bit integer or as a float.
        const bool bInteger = registerTypeOf(readUInt16(instruction, kDestRegisterBit)) == REGISTER_INT;
        const bool bMatrix = readMatrixSize(instruction) != 0 && readBits(instruction, kDestMask) == 0;
        return (bMatrix ? destMatrix(instruction) : dest(instruction)) + " = " +
               (bInteger ? toText(readUInt16(instruction, kConstantBit))
                         : floatText(readFloat(instruction, kConstantBit)));
    }

    TarnString disassembleSelection(Instruction instruction) const {
        // The matrix size applies to the destination and the two results. The condition, which is
        // the first source, is printed as a vector in either case.
        const bool bMatrix = readMatrixSize(instruction) != 0;
        const auto result = [&](const SourceFields& fields) {
            return bMatrix ? srcMatrix(instruction, fields) : src(instruction, fields);
        };
        return message(bMatrix ? destMatrix(instruction) : dest(instruction), " = ", src(instruction), " ? ",
                       result(kSecondSource), " : ", result(kThirdSource));
    }

    // ---- Operands ----

    TarnString dest(Instruction instruction) const {
        return formatRegister(readUInt16(instruction, kDestRegisterBit), readBits(instruction, kDestMask));
    }

    TarnString src(Instruction instruction, const SourceFields& fields = kFirstSource) const {
        const unsigned operand = readUInt16(instruction, fields.registerBit);
        // The field holds the count less one, so 0 stands for one component.
        const int count = readBits(instruction, fields.selectSize) + 1;
        TarnString text = registerText(operand) + '.';
        unsigned mask = 0;
        for (int place = 0; place < count; ++place) {
            const int component = readBits(instruction, fields.selector(place));
            text += kComponentLetters[component];
            // The text keeps the order and repeats of the selectors, but the name is looked up by
            // the set of components: selectors 2 and 0 print "zx" and look up the mask of x and z.
            mask |= componentMask(component);
        }
        return text + formatRegisterName(vectorAt(operand, mask));
    }

    TarnString destMatrix(Instruction instruction) const {
        return formatRegisterMatrix(readUInt16(instruction, kDestRegisterBit), readMatrixSize(instruction));
    }

    TarnString srcMatrix(Instruction instruction, const SourceFields& fields = kFirstSource) const {
        return formatRegisterMatrix(readUInt16(instruction, fields.registerBit), readMatrixSize(instruction));
    }

    TarnString formatRegister(unsigned operand, unsigned mask) const {
        TarnString text = registerText(operand) + '.';
        // A mask has no order, so the letters come out from x to w.
        for (int component = 0; component < kRegisterWidth; ++component) {
            if (mask & componentMask(component)) text += kComponentLetters[component];
        }
        return text + formatRegisterName(vectorAt(operand, mask));
    }

    TarnString formatRegisterMatrix(unsigned operand, int size) const {
        return message(registerText(operand), "[", toText(size), "x", toText(size), "]",
                       formatRegisterName(matrixAt(operand, size)));
    }

    TarnString formatRegisterName(const OBCValue& value) const {
        const auto found = registerNames_.find(value);
        // Registers that no parameter record has described, such as temporaries, are printed
        // without a name.
        return found == registerNames_.end() ? TarnString() : '{' + found->second + '}';
    }

    const OBCProgram& program_;
    std::size_t position_ = 0;
    TarnMap<int, TarnString> textureNames_;
    // Keyed by values from vectorAt and matrixAt. It fills up during the walk, so an instruction
    // before a parameter's record shows the bare register.
    TarnMap<OBCValue, TarnString> registerNames_;
    int indent_ = 0;
};

}  // namespace

OBCDisassembler::OBCDisassembler(const OBCProgram& program) {
    // The reader holds only a reference to the program, which is enough as it ends with the loop.
    // An empty program gives no commands.
    for (ProgramReader reader(program); !reader.atEnd();) commands_.push_back(reader.readCommand());
}

}  // namespace Tarn::DazedIdarodar
