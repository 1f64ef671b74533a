/*
 * Parses SM4 assembly text into instruction records in one pass, consuming a string_view from the
 * front. Each statement is a name with optional suffixes followed by operands, and the operand
 * parser calls itself for registers used as indices. The highest temporary seen on the way is
 * remembered, and the declaration in the first record is written from it at the end. Text that
 * doesn't fit the grammar ends in fail(), which quotes what is left to read.
 */
#include "support/sm4/Assembler.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <string>

namespace sm4test {
namespace {

using namespace D3D10ShaderInstruction;

// The position of a name in this table is cast to SM4Opcode in statement(), so SM4_OPCODES must
// list the names in the order of the enum's values.
constexpr std::string_view kOpcodeNames[] = {
#define SM4_NAME(name, text) text,
    SM4_OPCODES(SM4_NAME)
#undef SM4_NAME
};

constexpr std::pair<std::string_view, SM4OperandType> kRegisterFiles[] = {
    {"cb", SM4OperandType::constantBuffer},
    {"icb", SM4OperandType::immediateConstantBuffer},
    {"r", SM4OperandType::temp},
    {"v", SM4OperandType::input},
    {"o", SM4OperandType::output},
    {"x", SM4OperandType::indexableTemp},
    {"t", SM4OperandType::resource},
    {"s", SM4OperandType::sampler},
    {"L", SM4OperandType::label},
};

// Tells how many leading operands are written rather than read. It matters because a destination
// gets a write mask and a source gets a swizzle or a single component.
uint32_t destinationCount(SM4Opcode opcode) {
    using enum SM4Opcode;
    if (isConditional(opcode) || opcode == switch_ || opcode == case_ || opcode == call || opcode == label) return 0;
    return opcode == imul || opcode == umul || opcode == udiv || opcode == idiv || opcode == sincos ? 2 : 1;
}

class Assembler {
public:
    explicit Assembler(std::string_view text) : text_(text) {}

    SM4Program run() {
        // The first record is a placeholder, since the number of temporaries is known only after
        // the last statement.
        SM4Program program(1);
        while (!text_.empty()) {
            if (!atStatementEnd()) program.push_back(statement());
            if (!atStatementEnd()) fail();
            // Drops the one separator that ended the statement, or nothing at the end of the text.
            // Empty statements and blank lines therefore add no record.
            text_.remove_prefix(!text_.empty());
        }
        program.front() = SM4Instruction::declareTemps(tempCount_);
        return program;
    }

private:
    SM4Instruction statement() {
        std::string_view name = take([](char c) { return std::isalnum(c) || c == '_'; });
        if (name == "icb") return SM4Instruction::immediateConstantBuffer(numbers());

        SM4Instruction record;
        // Strips a suffix unless the name is an opcode as it stands, so an opcode whose own name
        // ends that way stays whole. The calls go from the end of the name inwards, so "_sat" must
        // be written last.
        const auto hasSuffix = [&](std::string_view suffix) {
            if (std::ranges::count(kOpcodeNames, name) || !name.ends_with(suffix)) return false;
            name.remove_suffix(suffix.size());
            return true;
        };
        record.saturate = hasSuffix("_sat");
        if (hasSuffix("_nz") || hasSuffix("_rcpFloat")) record.extra[0] = 1;
        if (hasSuffix("_uint")) record.extra[0] = static_cast<uint32_t>(SM4ResinfoReturnType::uint);
        // The result is not needed: "_z" is taken off and extra[0] keeps its value, where "_nz"
        // sets it to 1.
        hasSuffix("_z");

        const auto* pName = std::ranges::find(kOpcodeNames, name);
        if (pName == std::end(kOpcodeNames)) fail();
        record.opcode = static_cast<SM4Opcode>(pName - kOpcodeNames);
        while (!atStatementEnd() && (record.operandCount == 0 || accept(","))) {
            record.operands.at(record.operandCount) = operand(record.operandCount < destinationCount(record.opcode));
            ++record.operandCount;
        }
        return isDeclaration(record.opcode) ? declaration(record) : record;
    }

    // Rebuilds a declaration from operands that were read like ordinary ones: "x0[4]" has index 0
    // and index 1 equal to 4, which become the register number and its size. For a resource, the
    // second operand is a plain number that stands for the dimension.
    static SM4Instruction declaration(const SM4Instruction& written) {
        const SM4Operand& subject = written.operands[0];
        if (subject.type == SM4OperandType::indexableTemp) {
            return SM4Instruction::declareIndexableTemp(subject.index(0), subject.index(1));
        }
        if (subject.type == SM4OperandType::constantBuffer) {
            return SM4Instruction::declareConstantBuffer(subject.index(0), subject.index(1));
        }
        return SM4Instruction::declareResource(subject.index(),
                                               static_cast<SM4ResourceDimension>(written.operands[1].values[0]));
    }

    SM4Operand operand(bool bDestination) {
        if (accept("null")) return sm4NullOperand;
        if (accept("l(")) {
            std::vector<uint32_t> words = numbers();
            // Repeats the last word up to four: l(1.0, 2.0) becomes 1, 2, 2, 2.
            words.resize(4, words.back());
            expect(")");
            return immediateOperand4(words[0], words[1], words[2], words[3]);
        }
        // This must come before the test for a minus sign: "-1" is a number, while the minus in
        // "-r0" is a modifier.
        if (atNumber()) return immediateOperand(number());

        const bool bNegated = accept("-");
        const bool bAbsolute = accept("|");
        const SM4Operand result = withComponents(registerOperand(), bDestination);
        if (bAbsolute) expect("|");
        // The two flags make a number from 0 to 3: "-r0" gives 1, "|r0|" gives 2 and "-|r0|" gives
        // 3.
        return result.modified(static_cast<SM4Modifier>(bNegated + 2 * bAbsolute));
    }

    SM4Operand registerOperand() {
        const std::string_view file = take([](char c) { return std::isalpha(c); });
        const auto* pRow = std::ranges::find(kRegisterFiles, file, [](const auto& row) { return row.first; });
        if (pRow == std::end(kRegisterFiles)) fail();

        SM4Operand result{.type = pRow->second};
        // A number right after the file name is the first index and each bracket adds another, so
        // "cb0[2]" has two, while "icb[2]" has one, from its bracket.
        if (atNumber()) result.indices[result.indexDimension++].immediate = integer();
        // Temporaries count from zero, so using r0 and r5 makes the count 6.
        if (result.type == SM4OperandType::temp) tempCount_ = std::max(tempCount_, result.index() + 1);
        for (; accept("["); expect("]")) index(result, result.indexDimension++);
        // Four words make a register, so icb[2] starts at word 8.
        if (result.type == SM4OperandType::immediateConstantBuffer) result.values[0] = 4 * result.index();
        return result;
    }

    // Reads what stands in the brackets: a number, a register component, or a component plus a
    // number. In "r1.x + 2" the register is read first and 2 becomes the immediate part; without
    // the plus that part stays 0.
    void index(SM4Operand& indexed, uint32_t dimension) {
        SM4OperandIndex& result = indexed.indices.at(dimension);
        if (!atNumber()) {
            const SM4Operand by = operand(false);
            result = {0, by.type, by.componentFor(0), by.indexDimension, by.index(0), by.index(1)};
            indexed.representations[dimension] = SM4IndexRepresentation::immediate32PlusRelative;
            if (!accept("+")) return;
        }
        result.immediate = integer();
    }

    SM4Operand withComponents(const SM4Operand& operand, bool bDestination) {
        if (operand.type == SM4OperandType::label) return operand;
        const std::string_view letters = accept(".") ? take([](char c) { return std::isalpha(c); }) : "xyzw";
        Swizzle swizzle{};
        ComponentMask mask = 0;
        // Short lists repeat their last letter: ".yx" becomes y, x, x, x. The repeats leave a
        // write mask unchanged, so ".xz" gives 1 | 4 = 5.
        for (size_t i = 0; i < swizzle.size(); ++i) {
            swizzle[i] = std::string_view("xyzw").find(letters.at(std::min(i, letters.size() - 1)));
            if (swizzle[i] > 3) fail();
            mask |= 1 << swizzle[i];
        }
        if (bDestination) return operand.masked(mask);
        return letters.size() == 1 ? operand.selected(swizzle[0]) : operand.swizzled(swizzle);
    }

    std::vector<uint32_t> numbers() {
        std::vector<uint32_t> words{number()};
        while (accept(",")) words.push_back(number());
        return words;
    }

    bool atNumber() {
        skipBlanks();
        const std::string_view digits = text_.substr(text_.starts_with('-'));
        return digits.starts_with("inf") || digits.starts_with("nan") || (!digits.empty() && std::isdigit(digits[0]));
    }

    uint32_t integer() {
        return std::stoul(std::string(take([](char c) { return std::isdigit(c); })));
    }

    uint32_t number() {
        // The word may hold letters and a minus, which lets hexadecimal numbers and "-inf" through
        // whole.
        const std::string_view word = take([](char c) { return std::isalnum(c) || c == '.' || c == '-'; });
        // A point or an "n" marks a float, whose bits are returned. Otherwise base 0 reads "0x10"
        // as 16 and "010" as octal 8, and the narrowing to 32 bits turns -1 into 0xFFFFFFFF.
        if (word.find_first_of(".n") == word.npos) return std::stoll(std::string(word), nullptr, 0);
        float value = 0;
        if (std::from_chars(word.begin(), word.end(), value).ptr != word.end()) fail();
        return std::bit_cast<uint32_t>(value);
    }

    // Skips spaces but not line ends, which close a statement. In a text of nothing but spaces the
    // search finds no position, and the minimum cuts that down to the size.
    void skipBlanks() { text_.remove_prefix(std::min(text_.find_first_not_of(' '), text_.size())); }

    bool atStatementEnd() {
        skipBlanks();
        return text_.empty() || text_[0] == ';' || text_[0] == '\n';
    }

    // Consumes the token if it comes next. Leading spaces are gone even when it does not.
    bool accept(std::string_view token) {
        skipBlanks();
        if (!text_.starts_with(token)) return false;
        text_.remove_prefix(token.size());
        return true;
    }

    void expect(std::string_view token) {
        if (!accept(token)) fail();
    }

    // Takes the longest run of characters that belong, which may be empty; callers find that out
    // by looking the word up or converting it.
    std::string_view take(auto belongs) {
        skipBlanks();
        const std::string_view word(text_.begin(), std::ranges::find_if_not(text_, belongs));
        text_.remove_prefix(word.size());
        return word;
    }

    [[noreturn]] void fail() const {
        throw std::invalid_argument("bad SM4 text before: " + std::string(text_.substr(0, 40)));
    }

    std::string_view text_;
    uint32_t tempCount_ = 0;
};

}  // namespace

SM4Program assemble(std::string_view text) {
    return Assembler(text).run();
}

}  // namespace sm4test
