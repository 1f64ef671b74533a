/*
 * Builds a random but valid SM4 program from a seed, together with four pixels to run it on. The
 * generator appends records to one list: declarations, initial values, nested statements, the
 * copying to outputs and then the subroutines. Register contents come from the same random engine
 * afterwards, so the order of the draws is part of what a seed means. Register numbers carry a
 * type, even for floats and odd for integers, which lets operands be chosen without tracking what
 * was written. Programs end because loops count in temps of their own and subroutines call only
 * lower labels.
 */
#include "support/sm4/RandomProgram.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace sm4test {
namespace {

using Op = SM4Opcode;
using Type = SM4OperandType;

/// Registers of every file alternate between the two kinds, and so do arrays and constant buffers.
enum Kind : uint32_t { F, I };

// The counts passed to registerOf must be even, so that each kind has the same number of
// registers.
constexpr uint32_t kValueTemps = 8, kInputs = 4, kOutputs = 12, kArraySize = 3, kBufferSize = 4, kResources = 2;
// Temps 0 to 7 hold values, 8 holds indices, 9 holds test results, and the loop counters start at
// 10. Ordinary destinations are drawn from the first eight only.
constexpr uint32_t kIndexTemp = kValueTemps, kTestTemp = kIndexTemp + 1, kFirstCounter = kTestTemp + 1;
// The main program and each subroutine have one counter per level of nesting: 10 to 12 for the
// main program, 13 to 15 for label 0 and 16 to 18 for label 1. A call therefore cannot disturb its
// caller's loops.
constexpr uint32_t kMaxDepth = 3, kMaxSubroutines = 2;

// Tells operation which kinds of operand an opcode takes. An entry that stands twice in the table
// is drawn twice as often.
struct Signature {
    Op opcode;
    Kind result;
    std::vector<Kind> sources;
};

// clang-format off
const Signature kOperations[] = {
    {Op::add, F, {F, F}}, {Op::add, F, {F, F}}, {Op::mul, F, {F, F}}, {Op::mul, F, {F, F}}, {Op::mad, F, {F, F, F}},
    {Op::min, F, {F, F}}, {Op::max, F, {F, F}}, {Op::dp2, F, {F, F}}, {Op::dp3, F, {F, F}}, {Op::dp4, F, {F, F}},
    {Op::sqrt, F, {F}}, {Op::rsq, F, {F}}, {Op::frc, F, {F}}, {Op::exp, F, {F}}, {Op::log, F, {F}},
    {Op::round_ne, F, {F}}, {Op::round_ni, F, {F}}, {Op::round_pi, F, {F}}, {Op::round_z, F, {F}},
    {Op::eq, I, {F, F}}, {Op::ne, I, {F, F}}, {Op::ge, I, {F, F}}, {Op::lt, I, {F, F}},
    {Op::ftoi, I, {F}}, {Op::ftou, I, {F}}, {Op::itof, F, {I}}, {Op::utof, F, {I}},
    {Op::iadd, I, {I, I}}, {Op::iadd, I, {I, I}}, {Op::imad, I, {I, I, I}}, {Op::umad, I, {I, I, I}},
    {Op::ineg, I, {I}}, {Op::not_, I, {I}}, {Op::and_, I, {I, I}}, {Op::or_, I, {I, I}}, {Op::xor_, I, {I, I}},
    {Op::ishl, I, {I, I}}, {Op::ishr, I, {I, I}}, {Op::ushr, I, {I, I}},
    {Op::imin, I, {I, I}}, {Op::imax, I, {I, I}}, {Op::umin, I, {I, I}}, {Op::umax, I, {I, I}},
    {Op::ieq, I, {I, I}}, {Op::ine, I, {I, I}}, {Op::ige, I, {I, I}}, {Op::ilt, I, {I, I}},
    {Op::uge, I, {I, I}}, {Op::ult, I, {I, I}},
    {Op::movc, F, {I, F, F}}, {Op::movc, I, {I, I, I}},
};
// clang-format on

class Generator {
public:
    // The seed decides everything that follows, the program as well as the registers.
    explicit Generator(uint32_t seed) : random_(seed) {}

    SM4Program program() {
        const uint32_t subroutines = chance(30) ? 1 + below(kMaxSubroutines) : 0;
        declare();
        initialise();
        statements({.callable = subroutines, .counter = kFirstCounter}, 4 + below(24));
        publish();
        // Without this return, the main program would run on into the first subroutine.
        emit(Op::ret);
        for (uint32_t label = 0; label < subroutines; ++label) {
            emit(Op::label, {plainOperand(Type::label, label)});
            // A subroutine may call only labels below its own, which rules out recursion. Label 0
            // calls nothing.
            statements({.callable = label, .counter = kFirstCounter + (label + 1) * kMaxDepth}, below(6));
            emit(Op::ret);
        }
        // This empties the record list, while the engine keeps its state for the calls of
        // registers that follow.
        return std::move(records_);
    }

    std::vector<Register> registers(uint32_t count, auto kindOf) {
        std::vector<Register> result;
        for (uint32_t i = 0; i < count; ++i) result.push_back(vector(static_cast<Kind>(kindOf(i))));
        return result;
    }

private:
    // Constructs receive this by value, so what a nested body changes is gone when the construct
    // ends.
    struct Context {
        uint32_t callable;  ///< The labels below this may be called.
        uint32_t counter;   ///< The temp of the next loop.
        uint32_t depth = 0;
        bool canBreak = false;
        bool canContinue = false;
    };

    // The limit must not be zero. Taking the remainder by hand gives the same numbers with every
    // standard library, which the standard distributions do not promise.
    uint32_t below(uint32_t limit) { return random_() % limit; }
    bool chance(uint32_t percent) { return below(100) < percent; }
    template <class T>
    T pick(std::initializer_list<T> choices) {
        // The caller has already built all the choices, so each has used its random numbers even
        // if it is not picked.
        return choices.begin()[below(choices.size())];
    }
    // With a count of 8, floats get 0, 2, 4 or 6 and integers 1, 3, 5 or 7.
    uint32_t registerOf(Kind kind, uint32_t count) { return 2 * below(count / 2) + kind; }

    uint32_t word(Kind kind) {
        // Mostly a number from -1 to 5, where -1 comes from unsigned wrapping. The rest include
        // both ends of the signed range.
        if (kind == I) return chance(75) ? below(7) - 1 : pick<uint32_t>({8, 45, 100, 1u << 31, ~0u >> 1, below(~0u)});
        const float special = pick({0.0f, -0.0f, 1.0f, 1.0f, -1.0f, 0.5f, 3e9f, -8388609.0f, kInfinity, NAN});
        // The ordinary values run from about -8.2 to 12.4 in steps of 1/97; a draw of 800 gives 0
        // and one of 897 gives 1.
        return std::bit_cast<uint32_t>(chance(25) ? special : (static_cast<float>(below(2000)) - 800) / 97);
    }
    // The braces fix the order of the four draws from left to right, as function arguments would
    // not.
    Register vector(Kind kind) { return {word(kind), word(kind), word(kind), word(kind)}; }

    // The reference lasts only until the next record is appended, since the list may move.
    // Operands that emit records of their own must be made first.
    SM4Instruction& emit(Op opcode, std::initializer_list<SM4Operand> operands = {}) {
        return records_.emplace_back(opcode, operands);
    }

    // Operands.

    static SM4Operand temp(uint32_t number) { return sourceOperand(Type::temp, number); }

    SM4Operand immediate(Kind kind) {
        const auto [x, y, z, w] = vector(kind);
        return chance(50) ? immediateOperand(x) : immediateOperand4(x, y, z, w);
    }

    /// Mostly in range.
    SM4Operand element(Type type, Kind kind, uint32_t size) {
        // One constant index in twenty is just past the end, which reads as zero and ignores
        // writes.
        if (chance(50)) return sourceOperand2D(type, kind, chance(95) ? below(size) : size);
        // The index temp holds 0 to 3, so it can overrun an array of three by one, while an
        // ordinary integer temp may point far outside.
        const uint32_t indexTemp = chance(80) ? kIndexTemp : registerOf(I, kValueTemps);
        SM4Operand operand = relativeOperand2D(type, kind, Type::temp, indexTemp, 0, below(4));
        if (chance(10)) operand = relativeOperand2D(type, kind, Type::indexableTemp, I, below(kArraySize), below(4));
        // Added to an index of 0, the -1 wraps to the largest index and so falls out of range.
        operand.indices[1].immediate = pick({0, 0, 0, 1, -1});
        return operand;
    }

    /// One of the four registers from `first` on.
    SM4Operand indexed(Type type, uint32_t first) {
        // The index adds up to 3, and the interpreter throws for an input or output out of range.
        // Callers must therefore leave room: inputs start at 0 and outputs at 8 at most, which
        // reaches 11, the last one. The register found can be of either kind.
        SM4Operand operand = sourceOperand(type, first);
        operand.indices[0].relativeFirstIndex = kIndexTemp;
        operand.indices[0].relativeComponent = below(4);
        operand.representations[0] = SM4IndexRepresentation::immediate32PlusRelative;
        return operand;
    }

    SM4Operand input(Kind kind) { return sourceOperand(Type::input, registerOf(kind, kInputs)); }

    SM4Operand withSelection(const SM4Operand& operand) {
        const auto component = [this] { return static_cast<uint8_t>(below(4)); };
        if (chance(30)) return operand;
        if (chance(35)) return operand.selected(component());
        // In three of ten cases the last swizzle is used again, so that separate operands often
        // share one.
        if (chance(70)) lastSwizzle_ = {component(), component(), component(), component()};
        return operand.swizzled(lastSwizzle_);
    }

    SM4Operand source(Kind kind) {
        const uint32_t roll = below(100);
        // The limits are cumulative: half of the sources are temps, 15 percent immediates, 10
        // percent inputs and 13 percent array elements. Only integers go on to the relative forms,
        // as these may find a register of either kind.
        return withSelection(roll < 50                ? temp(registerOf(kind, kValueTemps))
                             : roll < 65              ? immediate(kind)
                             : roll < 75              ? input(kind)
                             : roll < 88              ? element(Type::indexableTemp, kind, kArraySize)
                             : roll < 95 || kind == F ? element(Type::constantBuffer, kind, kBufferSize)
                             : chance(50)             ? indexed(Type::input, 0)
                                                      : indexed(Type::immediateConstantBuffer, below(2)));
    }

    SM4Operand modifiedSource(Kind kind) {
        using enum SM4Modifier;
        const SM4Operand operand = source(kind);
        // Integers are only negated, because abs and absNegate work on the sign bit of a float.
        return chance(80) ? operand : operand.modified(kind == I ? negate : pick({negate, negate, abs, absNegate}));
    }

    // The last choice is 1 to 15, so no mask is empty.
    ComponentMask mask() { return chance(30) ? kAllComponents : chance(40) ? 1 << below(4) : 1 + below(15); }

    SM4Operand destination(Kind kind) {
        const uint32_t roll = below(100);
        // The index, test and counter temps are not among the choices, so an arbitrary result
        // cannot break a loop or push the index out of 0 to 3.
        const SM4Operand operand = roll < 70                ? temp(registerOf(kind, kValueTemps))
                                   : roll < 88              ? element(Type::indexableTemp, kind, kArraySize)
                                   : roll < 96 || kind == F ? sourceOperand(Type::output, registerOf(kind, kOutputs))
                                                            : indexed(Type::output, below(kOutputs - 3));
        return operand.masked(mask());
    }

    // Statements.

    void declare() {
        // Declares 10 + 3 * 3 = 19 temps, enough for the highest counter, 18.
        records_ = {SM4Instruction::declareTemps(kFirstCounter + (kMaxSubroutines + 1) * kMaxDepth)};
        for (Kind kind : {F, I}) {
            records_.push_back(SM4Instruction::declareIndexableTemp(kind, kArraySize));
            records_.push_back(SM4Instruction::declareConstantBuffer(kind, kBufferSize));
        }
        for (uint32_t slot = 0; slot < kResources; ++slot) records_.push_back(SM4Instruction::declareResource(slot));
        for (uint32_t i = 0; i < kInputs; ++i) emit(Op::dcl_input, {destinationOperand(Type::input, i)});
        for (uint32_t i = 0; i < kOutputs; ++i) emit(Op::dcl_output, {destinationOperand(Type::output, i)});
        // Twelve words make three registers, so an index that starts at 1 and adds 3 reads past
        // the end.
        std::array<uint32_t, 12> words;
        std::ranges::generate(words, [this] { return word(I); });
        records_.push_back(SM4Instruction::immediateConstantBuffer(words));
    }

    /// Some values start out constant, some equal for all pixels and some different for each.
    void initialise() {
        const auto set = [this](const SM4Operand& target, Kind kind) {
            const SM4Operand uniform = sourceOperand2D(Type::constantBuffer, kind, below(kBufferSize));
            const SM4Operand value = pick({immediate(kind), uniform, input(kind)});
            // The full mask leaves no component of a temp or array without a value.
            emit(Op::mov, {target.masked(kAllComponents), withSelection(value)});
        };
        for (uint32_t i = 0; i < kValueTemps; ++i) set(temp(i), static_cast<Kind>(i % 2));
        for (Kind kind : {F, I}) {
            for (uint32_t i = 0; i < kArraySize; ++i) set(sourceOperand2D(Type::indexableTemp, kind, i), kind);
        }
        // This must stay the last initialiser and the only and_ among them, because isRemovable
        // takes the first and_ as the end of the initialisation.
        setIndices(kAllComponents, temp(I));
    }

    /// Not everything, so that some of the program is dead.
    void publish() {
        for (uint32_t i = 0; i < kOutputs; ++i) {
            // Outputs from 8 on come from the array of their own kind, so an output's parity still
            // tells its kind.
            const SM4Operand value =
                i < kValueTemps ? temp(i) : sourceOperand2D(Type::indexableTemp, i % 2, below(kArraySize));
            if (chance(80))
                emit(Op::mov, {sourceOperand(Type::output, i).masked(chance(80) ? kAllComponents : mask()), value});
        }
    }

    void setIndices(ComponentMask components, const SM4Operand& value) {
        // The mask with 3 is what keeps the index temp between 0 and 3, for relative operands,
        // loop limits and switches alike.
        emit(Op::and_, {temp(kIndexTemp).masked(components), value, immediateOperand(3)});
    }

    // Constructs stop at the depth limit, which bounds both the nesting and the number of counters
    // in use.
    void statements(const Context& context, uint32_t count) {
        while (count-- > 0) {
            if (context.depth < kMaxDepth && chance(18)) {
                construct(context);
            } else if (chance(6)) {
                conditionalJump(context);
            } else {
                operation();
            }
        }
    }

    void operation() {
        const Kind kind = pick({F, I});
        const uint32_t roll = below(100);
        if (roll < 20) {
            // A mov negates its source as a float, so integers are moved without a modifier.
            emit(Op::mov, {destination(kind), kind == F ? modifiedSource(F) : source(I)});
        } else if (roll < 24) {
            setIndices(mask(), source(I));
        } else if (roll < 33) {
            twoResults();
        } else if (roll < 36) {
            // A constant divisor becomes a reciprocal, which is exact only for a power of two.
            const SM4Operand divisor = withSelection(chance(60) ? input(F) : floatOperand4(2, 0.25f, -8, 1));
            emit(Op::div, {destination(F), modifiedSource(F), divisor});
        } else if (roll < 39) {
            // These are never folded, and say so on standard output when their sources are constant.
            const Op opcode = pick({Op::tan, Op::asin, Op::acos, Op::atan, Op::powf, Op::atan2});
            // The first source is an input, which is not a constant. Both sources are always
            // built, and the count then hides the second from opcodes that take one.
            emit(opcode, {destination(F), withSelection(input(F)), source(F)}).operandCount =
                opcode == Op::powf || opcode == Op::atan2 ? 3 : 2;
        } else if (roll < 43) {
            emit(Op::sample_l,
                 {destination(F), source(F), withSelection(sourceOperand(Type::resource, below(kResources))),
                  plainOperand(Type::sampler, 0), sm4ZeroOperand});
        } else {
            const auto& [opcode, result, sources] = kOperations[below(std::size(kOperations))];
            SM4Instruction& record = emit(opcode, {destination(result)});
            for (Kind each : sources)
                record.operands[record.operandCount++] =
                    opcode == Op::movc && each == I ? source(I) : modifiedSource(each);
            // Integer results are not saturated, since that would clamp their bits as a float.
            record.saturate = result == F && opcode != Op::movc && chance(10);
        }
    }

    /// The second destination is a temp that takes no part in the first.
    void twoResults() {
        const Op opcode = pick({Op::imul, Op::imul, Op::umul, Op::idiv, Op::udiv, Op::sincos});
        const Kind kind = opcode == Op::sincos ? F : I;
        SM4Operand first = destination(kind), second = temp(registerOf(kind, kValueTemps)).masked(mask());
        // More than half of the time one of the two results is thrown away, but not both.
        if (chance(60)) (chance(50) ? first : second) = sm4NullOperand;
        // The count of 3 drops the last source for sincos, which has only one.
        emit(opcode, {first, second, modifiedSource(kind), modifiedSource(kind)}).operandCount = kind == F ? 3 : 4;
    }

    // May append a comparison that fills the test temp, so it must run before the record that uses
    // the returned operand is emitted.
    SM4Operand condition() {
        if (chance(30)) return temp(registerOf(I, kValueTemps)).selected(below(4));
        const Kind kind = pick({F, I});
        const uint32_t component = below(4);
        emit(kind == F ? Op::lt : Op::ige, {temp(kTestTemp).masked(1 << component), source(kind), source(kind)});
        return temp(kTestTemp).selected(component);
    }

    void conditional(Op opcode) {
        const SM4Operand test = condition();
        emit(opcode, {test}).setTestsNonZero(chance(60));
    }

    void conditionalJump(const Context& context) {
        if (context.canContinue && chance(40)) return conditional(Op::continuec);
        if (context.canBreak && chance(80)) return conditional(Op::breakc);
        // Where no label can be called, most draws become an ordinary operation, as a return would
        // cut off the rest too often.
        if (context.callable == 0) return chance(25) ? conditional(Op::retc) : operation();

        const SM4Operand label = plainOperand(Type::label, below(context.callable));
        if (chance(60)) {
            emit(Op::call, {label});
        } else {
            conditional(Op::callc);
            // The label goes behind the condition, because a call's target is read from its last
            // operand.
            records_.back().operands[records_.back().operandCount++] = label;
        }
    }

    // Unconditional jumps come only at the end of a branch, so they don't make statements after
    // them in that branch unreachable.
    void branchBody(const Context& context) {
        statements(context, below(4));
        if (context.canContinue && chance(15)) {
            emit(Op::continue_);
        } else if (context.canBreak && chance(20)) {
            emit(Op::break_);
        } else if (context.callable > 0 && chance(30)) {
            emit(Op::call, {plainOperand(Type::label, below(context.callable))});
        } else if (chance(3)) {
            emit(Op::ret);
        }
    }

    // Of the constructs, 30 percent are loops, 14 percent switches and the rest conditionals.
    void construct(Context context) {
        ++context.depth;
        if (chance(30)) return loop(context);
        if (chance(20)) return switchStatement(context);

        conditional(Op::if_);
        branchBody(context);
        if (chance(50)) {
            emit(Op::else_);
            branchBody(context);
        }
        emit(Op::endif);
    }

    void loop(Context context) {
        // The increment changes only this copy of the context: a nested loop gets the next temp,
        // while a later loop at the same level uses this one again.
        const SM4Operand counter = temp(context.counter++);
        const auto step = [&] { emit(Op::iadd, {counter.masked(1), counter.selected(0), immediateOperand(1)}); };
        // The limit is 0 to 3, even if the body sets the index temp again, so a counter that
        // starts at 0 allows at most three passes.
        const SM4Operand limit = chance(60) ? immediateOperand(below(4)) : temp(kIndexTemp).selected(below(4));
        const bool leavesWhenSet = chance(50);

        emit(Op::mov, {counter.masked(1), sm4ZeroOperand});
        emit(Op::loop);
        // Component x counts and y holds the test. The loop ends when x >= limit, tested either as
        // ige that leaves on true or as ilt that leaves on false.
        emit(leavesWhenSet ? Op::ige : Op::ilt, {counter.masked(2), counter.selected(0), limit});
        const Op exit = pick({Op::breakc, Op::if_});
        emit(exit, {counter.selected(1)}).setTestsNonZero(leavesWhenSet);
        if (exit == Op::if_) {
            emit(Op::break_);
            emit(Op::endif);
        }

        // A continue must not skip the step.
        context.canContinue = chance(50);
        context.canBreak = chance(70);
        // Stepping first covers bodies with a continue, which would otherwise jump back without
        // counting and never end. Without one, the step can wait until after the body.
        if (context.canContinue) step();
        if (chance(50)) setIndices(mask(), counter.selected(0));
        statements(context, 1 + below(5));
        if (!context.canContinue) step();
        emit(Op::endloop);
    }

    void switchStatement(Context context) {
        // Only breaking is switched on; whether a continue is allowed still depends on the loop
        // around the switch.
        context.canBreak = true;
        // With at most four cases, the values modulo 4 don't repeat. The default takes the place
        // of a case and is missing if its position is not reached: a first value of 3, three cases
        // and a default at 1 give case 3, default and case 1.
        const uint32_t cases = below(5), firstValue = below(4), defaultAt = below(6);
        emit(Op::switch_, {temp(kIndexTemp).selected(below(4))});
        for (uint32_t i = 0; i < cases; ++i) {
            i == defaultAt ? emit(Op::default_) : emit(Op::case_, {immediateOperand((firstValue + i) % 4)});
            statements(context, below(3));
            // One case in four falls through into the next.
            if (chance(75)) emit(Op::break_);
        }
        emit(Op::endswitch);
    }

    // Shared by the program and the registers, so an added draw changes everything after it.
    std::mt19937 random_;
    SM4Program records_;
    Swizzle lastSwizzle_ = kIdentitySwizzle;
};

}  // namespace

// Tells whether the program stays valid and finite without a record. Records up to the first and_
// set up values that later ones rely on. Those with fewer than two operands include the starts and
// ends of constructs, which must stay paired.
bool RandomProgram::isRemovable(size_t record) const {
    const SM4Instruction& instruction = records[record];
    const SM4Operand& target = instruction.operands[0];
    const auto setsIndices = [](const SM4Instruction& each) { return each.opcode == Op::and_; };
    const size_t lastInitialiser = std::ranges::find_if(records, setsIndices) - records.begin();
    // Covers the test temp and the counters. Without a counter's step or test, a loop might not
    // end. Writes to the index temp may go, as it keeps an earlier value from 0 to 3.
    const bool steersControl = target.type == Type::temp && target.index() >= kTestTemp;
    return record > lastInitialiser && instruction.operandCount > 1 && !steersControl;
}

RandomProgram::RandomProgram(uint32_t seed) {
    Generator generator(seed);
    // The program must be drawn before the registers, or the same seed would mean another program.
    records = generator.program();

    PixelState common;
    for (Kind kind : {F, I})
        common.constantBuffers.push_back(generator.registers(kBufferSize, [&](uint32_t) { return kind; }));
    // Stands in for a texture with a pure function of the slot and the coordinates. It swaps x and
    // y, gives the slot plus 0.5 (0.5 or 1.5) and flips the sign bit of x, so a mistaken slot,
    // coordinate or swizzle shows in the result.
    common.sample = [](uint32_t resource, const Register& at) {
        return Register{at[1], at[0], std::bit_cast<uint32_t>(resource + 0.5f), at[0] ^ 0x80000000};
    };
    const auto alternating = [](uint32_t i) { return i % 2; };
    // Outputs start with known words, the same for all four pixels, so components that the program
    // leaves alone have a defined value too.
    common.outputs = generator.registers(kOutputs, alternating);
    for (PixelState& pixel : pixels) {
        pixel = common;
        // Only the inputs differ between the pixels; their buffers, sampling and initial outputs
        // are copies of the common ones.
        pixel.inputs = generator.registers(kInputs, alternating);
    }
}

}  // namespace sm4test
