/*
 * Executes an SM4 program for one pixel, record by record, to give results that compiled code can
 * be compared with. Before anything runs, a pass over the records pairs the start of each
 * construct with its end, so that a jump at run time is only a table lookup. The main loop follows
 * control flow itself and hands the other records on: declarations size the register files, and
 * arithmetic goes through functions that work on single components. Sources arrive with selection
 * and modifiers applied, and results pass through saturation and the write mask. Inputs, outputs
 * and the exception flag live in the caller's pixel, while temps and arrays last for one run.
 */
#include "support/sm4/Interpreter.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>

#include "JexShaderCompiler/sm4/SM4Text.h"
#include "JexShaderCompiler/support/MathRoutines.h"

namespace sm4test {
namespace {

using Op = SM4Opcode;
using Type = SM4OperandType;

constexpr uint32_t kSignBit = 0x80000000;

/// One component, to be read as whichever type an instruction wants.
struct Word {
    // The three members are views of the same 32 bits, so 1.0f has a u of 0x3F800000. The other
    // constructors end here, which keeps the views in step; assigning to one member would leave
    // the other two stale.
    Word(uint32_t bits) : u(bits), i(static_cast<int32_t>(bits)), f(std::bit_cast<float>(bits)) {}
    Word(int32_t value) : Word(static_cast<uint32_t>(value)) {}
    Word(float value) : Word(std::bit_cast<uint32_t>(value)) {}
    // Truth is a mask of all ones, so that a comparison's result can go through and_ bit by bit or
    // be tested by movc.
    Word(bool truth) : Word(truth ? ~0u : 0u) {}

    uint32_t u;
    int32_t i;
    float f;
};

// Puts the arguments in the first lane of the routine from the library's own table and returns
// that lane. The reference therefore has the precision of that routine, not of std::exp and its
// like. The routine must be in the table, since the pointer is dereferenced at once.
float math(MathRoutine routine, float first, float second = 0) {
    return findMathRoutine(&mathRoutineTable(), routine)->evaluate({first}, {second})[0];
}

// Refines the processor's estimate with one Newton step, y * 0.5 * (3 - x * y * y). For x = 4 and
// an estimate of 0.4999 that gives about 0.49999997. The estimate for 1 is only approximate, so 1
// is answered exactly. An estimate of zero or infinity, from an infinite or zero x, is returned as
// it is, because the step would multiply zero by infinity and make a NaN.
float reciprocalSquareRoot(float x) {
    const float estimate = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
    if (x == 1) return 1;
    if (estimate == 0 || std::isinf(estimate)) return estimate;
    return estimate * 0.5f * (3 - x * estimate * estimate);
}

// Truncates toward zero and clamps to the integer's range. The clamp works in double, which holds
// both 32-bit limits exactly; in float, the upper limit would round up out of range. 3e9 becomes
// 2147483647 as int32_t and stays 3000000000 as uint32_t. NaN needs its own test, because it would
// pass through the clamp and its cast is undefined.
template <class Integer>
Integer saturatingCast(double value) {
    using Limits = std::numeric_limits<Integer>;
    return std::isnan(value) ? 0 : static_cast<Integer>(std::clamp<double>(value, Limits::min(), Limits::max()));
}

/// Zero for a denormal, if the floating-point mode says so.
Word flushed(Word value) {
    // With denormals-are-zero on, a denormal compares equal to zero here, and only its sign
    // survives: 0x80000001 becomes 0x80000000. With the mode off, only true zeros take this path,
    // and they come out unchanged.
    return value.f == 0 ? Word(value.u & kSignBit) : value;
}

// A NaN loses to a number on either side: a NaN in b selects a, and a NaN in a fails the
// comparison and selects b. Equal values also select b, so the minimum of 0 and -0 depends on
// their order.
float minimum(float a, float b) {
    return flushed(std::isnan(b) || a < b ? a : b).f;
}

// Has the same rules for NaN and ties as minimum. Saturation in write depends on them to turn a
// NaN into 0.
float maximum(float a, float b) {
    return flushed(std::isnan(b) || a > b ? a : b).f;
}

/// Nothing for an opcode that does not make one component from the same component of its sources.
std::optional<Word> compute(Op opcode, Word a, Word b, Word c) {
    switch (opcode) {
        case Op::mov: return a;
        // Tests the bits and not the float, so -0.0, which is 0x80000000, selects b.
        case Op::movc: return a.u ? b : c;
        case Op::add: return a.f + b.f;
        case Op::mul: return a.f * b.f;
        case Op::div: return a.f / b.f;
        case Op::mad: return a.f * b.f + c.f;
        case Op::min: return minimum(a.f, b.f);
        case Op::max: return maximum(a.f, b.f);
        case Op::sqrt: return std::sqrt(a.f);
        case Op::rsq: return reciprocalSquareRoot(a.f);
        // For a tiny negative such as -1e-9 the subtraction rounds to 1, which is no fraction, so
        // the result is capped at the largest float below 1.
        case Op::frc: return std::min(a.f - std::floor(a.f), std::nextafter(1.0f, 0.0f));
        // Rounds by the caller's floating-point mode; under the default one, ties go to the even
        // neighbour and 2.5 gives 2.
        case Op::round_ne: return std::nearbyint(a.f);
        case Op::round_ni: return std::floor(a.f);
        case Op::round_pi: return std::ceil(a.f);
        case Op::round_z: return std::trunc(a.f);
        case Op::exp: return math(MathRoutine::exp, a.f);
        case Op::log: return math(MathRoutine::log, a.f);
        case Op::powf: return math(MathRoutine::pow, a.f, b.f);
        case Op::tan: return math(MathRoutine::tan, a.f);
        case Op::asin: return math(MathRoutine::asin, a.f);
        case Op::acos: return math(MathRoutine::acos, a.f);
        case Op::atan: return math(MathRoutine::atan, a.f);
        case Op::atan2: return math(MathRoutine::atan2, a.f, b.f);
        case Op::eq: return a.f == b.f;
        case Op::ne: return a.f != b.f;
        case Op::ge: return a.f >= b.f;
        case Op::lt: return a.f < b.f;
        case Op::ftoi: return saturatingCast<int32_t>(a.f);
        case Op::ftou: return saturatingCast<uint32_t>(a.f);
        case Op::itof: return static_cast<float>(a.i);
        case Op::utof: return static_cast<float>(a.u);
        // Integer sums and products use the unsigned view, where overflow wraps. On the signed
        // view it would be undefined, though the low 32 bits wanted are the same.
        case Op::iadd: return a.u + b.u;
        case Op::imad:
        case Op::umad: return a.u * b.u + c.u;
        case Op::ineg: return 0 - a.u;
        case Op::not_: return ~a.u;
        case Op::and_: return a.u & b.u;
        case Op::or_: return a.u | b.u;
        case Op::xor_: return a.u ^ b.u;
        // The remainder binds tighter than the shift, so only the low five bits of the count
        // matter and a count of 33 shifts by 1. Without it, counts above 31 would be undefined in
        // C++.
        case Op::ishl: return a.u << b.u % 32;
        // The signed view brings in copies of the sign bit, where ushr brings in zeros.
        case Op::ishr: return a.i >> b.u % 32;
        case Op::ushr: return a.u >> b.u % 32;
        case Op::imin: return std::min(a.i, b.i);
        case Op::imax: return std::max(a.i, b.i);
        case Op::umin: return std::min(a.u, b.u);
        case Op::umax: return std::max(a.u, b.u);
        case Op::ieq: return a.u == b.u;
        case Op::ine: return a.u != b.u;
        case Op::ige: return a.i >= b.i;
        case Op::ilt: return a.i < b.i;
        case Op::uge: return a.u >= b.u;
        case Op::ult: return a.u < b.u;
        default: return std::nullopt;
    }
}

/// The same for the opcodes that have two destinations.
std::optional<std::pair<Word, Word>> computePair(Op opcode, Word a, Word b) {
    // Keeps the low 32 bits of each argument; the callers shift the wanted half of a product down
    // first. For imul of -1 and 1 both halves are 0xFFFFFFFF.
    const auto pair = [](uint64_t first, uint64_t second) {
        return std::pair<Word, Word>(static_cast<uint32_t>(first), static_cast<uint32_t>(second));
    };
    const int64_t signedA = a.i;
    const uint64_t unsignedA = a.u;
    switch (opcode) {
        case Op::sincos: return {{math(MathRoutine::sin, a.f), math(MathRoutine::cos, a.f)}};
        case Op::imul: return pair(signedA * b.i >> 32, signedA * b.i);
        case Op::umul: return pair(unsignedA * b.u >> 32, unsignedA * b.u);
        // The 64-bit dividend lets 0x80000000 / -1 be worked out without overflow: the quotient is
        // cut back to 0x80000000 and the remainder is 0. Division by zero gives all ones in both
        // results instead of trapping.
        case Op::idiv: return b.u ? pair(signedA / b.i, signedA % b.i) : pair(~0u, ~0u);
        case Op::udiv: return b.u ? pair(a.u / b.u, a.u % b.u) : pair(~0u, ~0u);
        default: return std::nullopt;
    }
}

/// The condition of a select is a word that is tested for zero, and negating it never changes the outcome.
bool negatesAsInteger(Op opcode, size_t slot) {
    using enum SM4Opcode;
    // Slot 1 is the condition, after the destination in slot 0. Negating it as a float would turn
    // 0 into 0x80000000, which counts as true.
    if (opcode == movc) return slot == 1;
    return isOneOf(opcode, iadd, imad, umad, imul, umul, idiv, udiv, ineg, not_, and_, or_, xor_, ishl, ishr, ushr,
                   imin, imax, umin, umax, ieq, ine, ige, ilt, uge, ult, itof, utof);
}

class Interpreter {
public:
    // The tables must be filled before run, which looks up its jump targets there. Both are as
    // long as the program, so a record's position is its index.
    Interpreter(std::span<const SM4Instruction> program, PixelState& pixel, CodeKind shape)
        : program_(program), pixel_(pixel), shape_(shape), header_(program.size()), end_(program.size()) {
        matchConstructs();
    }

    /// Runs the main program or a subroutine up to its return.
    void run(size_t next) {
        // An exception in a subroutine stops its callers too, because each nested run checks the
        // same flag before its next record.
        while (next < program_.size() && !pixel_.raisedException) {
            // The position moves on before the record acts, so records that don't jump need do
            // nothing, and a jump just overwrites it.
            const size_t at = next++;
            const SM4Instruction& record = program_[at];
            // Only the first selected component decides. A record that is not conditional acts in
            // any case.
            const bool acts = !isConditional(record.opcode) || (read(record, 0)[0] != 0) == record.testsNonZero();
            // A failed if_ lands just after its else_ or, without one, after its endif.
            if (!acts && record.opcode == Op::if_) next = end_[at] + 1;
            if (!acts) continue;

            switch (record.opcode) {
                using enum SM4Opcode;
                // Control arrives here only from the end of the taken branch, as a failed if_
                // lands behind this record. The other branch is skipped.
                case else_: next = end_[at] + 1; break;
                case switch_: next = findCase(at); break;
                case break_:
                case breakc: next = end_[header_[at]] + 1; break;
                case continue_:
                case continuec:
                // The target is the loop record itself, which does nothing, so the body starts
                // again. Nothing limits the number of passes; the program must leave by itself.
                case endloop: next = header_[at]; break;
                case call:
                // A subroutine is a nested run that starts at its label and ends at its ret. The
                // label is the last operand because callc has its condition before it. An unknown
                // label throws.
                case callc: run(labels_.at(record.usedOperands().back().index())); break;
                case ret:
                case retc: return;
                case exception: pixel_.raisedException = true; break;
                default:
                    if (isDeclaration(record.opcode)) {
                        declare(record);
                    } else if (!isOneOf(record.opcode, if_, endif, loop, case_, default_, endswitch, label, nop,
                                        emit)) {
                        execute(record);
                    }
            }
        }
    }

private:
    // Keeps a stack of open constructs. An else_ closes its if_ and then opens a construct of its
    // own: with if_ at 3, else_ at 6 and endif at 9, end_[3] is 6 and end_[6] is 9. The records
    // must be properly nested, since neither the search nor the pop checks for an empty stack.
    void matchConstructs() {
        using enum SM4Opcode;
        std::vector<size_t> open;
        const auto innermost = [&](auto... kinds) {
            return *std::find_if(open.rbegin(), open.rend(),
                                 [&](size_t at) { return isOneOf(program_[at].opcode, kinds...); });
        };
        for (size_t at = 0; at < program_.size(); ++at) {
            const Op opcode = program_[at].opcode;
            if (opcode == label) labels_[program_[at].operands[0].index()] = at;
            // The search passes over open if_ and else_ records, so a break_ inside a branch finds
            // the loop or switch around it.
            if (isOneOf(opcode, break_, breakc, case_, default_)) header_[at] = innermost(loop, switch_);
            // This must come before the pop below, or endloop would no longer find its own loop on
            // the stack.
            if (isOneOf(opcode, continue_, continuec, endloop)) header_[at] = innermost(loop);
            if (isOneOf(opcode, else_, endif, endloop, endswitch)) {
                end_[open.back()] = at;
                open.pop_back();
            }
            if (isOneOf(opcode, if_, else_, loop, switch_)) open.push_back(at);
        }
    }

    // Returns the matching case, else the default, else the endswitch. A default is only
    // remembered, so that a case after it can still match.
    size_t findCase(size_t header) {
        size_t fallback = end_[header];
        for (size_t at = header; at < end_[header]; ++at) {
            const SM4Instruction& record = program_[at];
            // Skips the labels of a switch nested in this one, which belong to another header.
            if (header_[at] != header) continue;
            if (record.opcode == Op::default_) fallback = at;
            if (record.opcode == Op::case_ && read(record, 0)[0] == read(program_[header], 0)[0]) return at;
        }
        return fallback;
    }

    void declare(const SM4Instruction& record) {
        // The new registers start as zeros. Declarations take effect when the run reaches them, so
        // they must come before any use.
        if (record.opcode == Op::dcl_temps) temps_.resize(record.extra[0]);
        if (record.opcode == Op::dcl_resource)
            dimensions_[record.operands[0].index()] = static_cast<SM4ResourceDimension>(record.extra[0]);
        if (record.opcode == Op::dcl_indexable_temp) arrays_[record.extra[0]].resize(record.extra[1]);
        // Each group of four words makes one register, and a shorter tail is dropped.
        for (auto words = record.customData(); words.size() >= 4; words = words.subspan(4))
            immediates_.push_back({words[0], words[1], words[2], words[3]});
    }

    // Reads every source before writing, so a destination may also be a source, as when a register
    // is swizzled into itself.
    void execute(const SM4Instruction& record) {
        if (isOneOf(record.opcode, Op::sample_l, Op::sample_c_lz, Op::sample_d))
            return write(record, 0, sample(record));
        if (record.opcode == Op::resinfo) return resourceInfo(record);

        std::array<Register, 4> values{};
        // Probing with zeros shows whether the opcode has two destinations, and so whether its
        // sources start at slot 2 or 1. The zero divisor does no harm, as computePair tests for
        // it.
        const bool hasPair = computePair(record.opcode, 0, 0).has_value();
        for (uint32_t i = hasPair ? 2 : 1; i < record.operandCount; ++i) values.at(i) = read(record, i);

        Register first{}, second{};
        for (size_t c = 0; c < 4; ++c) {
            if (const auto pair = computePair(record.opcode, values[2][c], values[3][c])) {
                first[c] = pair->first.u;
                second[c] = pair->second.u;
            } else if (const auto result = compute(record.opcode, values[1][c], values[2][c], values[3][c])) {
                first[c] = result->u;
            } else {
                // A dot product is the same in all four components. An opcode that nothing here
                // knows also ends up in this call, which throws.
                first[c] = dotProduct(record, values[1], values[2]).u;
            }
        }
        write(record, 0, first);
        if (hasPair) write(record, 1, second);
    }

    Word dotProduct(const SM4Instruction& record, const Register& a, const Register& b) const {
        const auto p = [&](size_t c) { return Word(a[c]).f * Word(b[c]).f; };
        switch (record.opcode) {
            case Op::dp2: return p(0) + p(1);
            // The order of the sum shows in the rounding. With products 1e8, -1e8 and 1, the
            // Packed order gives 1, while the other loses the 1 against 1e8 and gives 0.
            case Op::dp3: return shape_ == CodeKind::packed ? (p(0) + p(1)) + p(2) : p(1) + (p(2) + p(0));
            case Op::dp4: return (p(0) + p(1)) + (p(2) + p(3));
            default: throw std::invalid_argument("cannot interpret " + formatSM4Instruction(record));
        }
    }

    /// sample_c_lz gives the components in their own order, whatever the resource's selection.
    Register sample(const SM4Instruction& record) {
        const SM4Operand& resource = record.operands[2];
        const Register result = pixel_.sample(resource.index(), read(record, 1));
        return record.opcode == Op::sample_c_lz ? result : select(result, resource);
    }

    /// How many of a resource's first components are sizes, and whether the size of an array follows them.
    std::pair<uint32_t, bool> shapeOf(uint32_t resource) const {
        using enum SM4ResourceDimension;
        const auto dimension = dimensions_.find(resource);
        // A resource that was not declared counts as having an unknown dimension and so one size.
        switch (dimension == dimensions_.end() ? unknown : dimension->second) {
            case texture1DArray: return {1, true};
            case texture2D:
            case texture2DMS:
            case textureCube: return {2, false};
            case texture2DArray:
            case texture2DArrayMS: return {2, true};
            case texture3D: return {3, false};
            default: return {1, false};
        }
    }

    /// The sizes of a level: its width and height, and its depth, which is the width of the level after it. Then the
    /// size of an array, and the count of levels last, as integers, floats or the sizes' reciprocals.
    void resourceInfo(const SM4Instruction& record) {
        const auto returnType = static_cast<SM4ResinfoReturnType>(record.extra[0]);
        // A return type beyond the known ones leaves the destination untouched.
        if (record.extra[0] > static_cast<uint32_t>(SM4ResinfoReturnType::uint)) return;
        const SM4Operand& resource = record.operands[2];
        // The level is unsigned, so a negative one is huge and counts as missing.
        const uint32_t level = read(record, 1)[0];
        const auto found = pixel_.resources.find(resource.index());
        // The reference keeps the temporary alive to the end of the method, also when the slot has
        // no entry and the sizes are empty.
        const ResourceSizes& sizes = found != pixel_.resources.end() ? found->second : ResourceSizes{};
        const auto [nSizes, bArray] = shapeOf(resource.index());
        const bool bHasLevel = level < sizes.levels.size();

        Register result;
        for (uint32_t c = 0; c < 4; ++c) {
            // The resource's own selection decides which value each component gets, so the cases
            // below test that component and not c.
            const uint32_t component = resource.componentFor(c);
            uint32_t word = 0;
            if (component < nSizes && bHasLevel) {
                // A depth is read from the entry after the level, and at throws if the list ends
                // there.
                word = static_cast<uint32_t>(component < 2 ? sizes.levels[level][component]
                                                           : sizes.levels.at(level + 1)[0]);
            } else if (component == nSizes && bArray && (bHasLevel || shape_ != CodeKind::packed)) {
                word = static_cast<uint32_t>(sizes.arraySize);
            } else if (component == 3) {
                word = static_cast<uint32_t>(sizes.levels.size());
            }
            const float number = static_cast<float>(static_cast<int32_t>(word));
            // Only true sizes are inverted: a width of 4 gives 0.25, but a count of 3 levels stays
            // 3.0. A zero stays zero instead of becoming infinity.
            const bool bReciprocal = returnType == SM4ResinfoReturnType::rcpFloat && component < nSizes && word != 0;
            result[c] = returnType == SM4ResinfoReturnType::uint ? word : Word(bReciprocal ? 1 / number : number).u;
        }
        write(record, 0, result);
    }

    static Register select(const Register& value, const SM4Operand& operand) {
        Register selected;
        for (uint32_t c = 0; c < 4; ++c) selected[c] = value[operand.componentFor(c)];
        return selected;
    }

    // The sum of register and immediate wraps, so an immediate of -1 turns 2 into 1 but 0 into
    // 0xFFFFFFFF, which element then finds out of range.
    uint32_t indexOf(const SM4Operand& operand, size_t dimension) const {
        const SM4OperandIndex& index = operand.indices[dimension];
        if (!operand.isRelative(dimension)) return index.immediate;
        const Register& relative = index.relativeType == Type::temp
                                       ? temps_.at(index.relativeFirstIndex)
                                       : arrays_.at(index.relativeFirstIndex).at(index.relativeSecondIndex);
        const bool addsImmediate = operand.representations[dimension] != SM4IndexRepresentation::relative;
        return relative[index.relativeComponent] + (addsImmediate ? index.immediate : 0);
    }

    /// Null for an element out of range, which reads as zero and ignores writes.
    Register* locate(const SM4Operand& operand) {
        const auto element = [&](std::vector<Register>& registers, size_t dimension) {
            const uint32_t index = indexOf(operand, dimension);
            return index < registers.size() ? &registers[index] : nullptr;
        };
        switch (operand.type) {
            // Temps, inputs and outputs are fetched with at, so a bad number there throws, unlike
            // one in an array or buffer.
            case Type::temp: return &temps_.at(operand.index());
            case Type::input: return &pixel_.inputs.at(indexOf(operand, 0));
            case Type::output: return &pixel_.outputs.at(indexOf(operand, 0));
            case Type::indexableTemp: return element(arrays_.at(operand.index()), 1);
            case Type::constantBuffer: return element(pixel_.constantBuffers.at(operand.index()), 1);
            case Type::immediateConstantBuffer: return element(immediates_, 0);
            // Operands without storage, such as the null destination, swallow writes.
            default: return nullptr;
        }
    }

    // Selects components first and then applies the modifier to each. Without a modifier the bits
    // pass unchanged.
    Register read(const SM4Instruction& record, size_t slot) {
        const SM4Operand& operand = record.operands[slot];
        const Register* source = operand.isImmediate() ? &operand.values : locate(operand);
        Register value = select(source ? *source : Register{}, operand);
        for (uint32_t& word : value) {
            switch (operand.modifier) {
                case SM4Modifier::none: break;
                case SM4Modifier::negate:
                    // Integers must not be flushed: a small one such as 5 has the bits of a
                    // denormal and would become zero.
                    word = negatesAsInteger(record.opcode, slot) ? 0 - word : flushed(word).u ^ kSignBit;
                    break;
                case SM4Modifier::abs: word = flushed(word).u & ~kSignBit; break;
                case SM4Modifier::absNegate: word = flushed(word).u | kSignBit; break;
            }
        }
        return value;
    }

    // Saturation takes the maximum with 0 first and then the minimum with 1, so a NaN becomes 0.
    // Components outside the mask keep their old value.
    void write(const SM4Instruction& record, size_t slot, const Register& value) {
        Register* destination = locate(record.operands[slot]);
        for (size_t c = 0; destination && c < 4; ++c) {
            if (!(record.operands[slot].writeMask() >> c & 1)) continue;
            (*destination)[c] = record.saturate ? Word(minimum(1, maximum(Word(value[c]).f, 0))).u : value[c];
        }
    }

    // The span does not own the records, so they must outlive the interpreter.
    std::span<const SM4Instruction> program_;
    PixelState& pixel_;
    CodeKind shape_;

    std::vector<size_t> header_;  ///< The loop or switch that a record belongs to.
    std::vector<size_t> end_;     ///< The else or the end that closes a record's construct.
    std::map<uint32_t, size_t> labels_;

    // Shared by the main program and its subroutines; a call saves nothing.
    std::vector<Register> temps_;
    std::map<uint32_t, std::vector<Register>> arrays_;
    std::vector<Register> immediates_;
    std::map<uint32_t, SM4ResourceDimension> dimensions_;
};

}  // namespace

// Each call starts with empty register files, but the pixel keeps its state: outputs that are not
// written stay as they were, and a flag already raised stops the run before its first record.
void interpret(std::span<const SM4Instruction> program, PixelState& pixel, CodeKind shape) {
    Interpreter(program, pixel, shape).run(0);
}

}  // namespace sm4test
