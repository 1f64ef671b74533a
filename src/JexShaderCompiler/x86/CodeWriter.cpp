/*
 * Encodes instructions as x86-64 machine code in a container's block, then settles what depends on
 * final positions. write emits jumps in their long form and leaves zeros where a displacement must
 * go, noting the place in branches_ or fixups_. finish runs three steps whose order matters:
 * relaxBranches chooses sizes, compactCode closes the gaps and moves labels and fixups to their
 * new offsets, and resolveFixups places constants and thunks behind the code and patches the
 * references. A compile goes through reset, beginCode, the writes, finish and finalizeContainer;
 * an immediate constant buffer must be set before finish.
 */
#include "JexShaderCompiler/x86/CodeWriter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <utility>

#include "JexShaderCompiler/support/Errors.h"
#include "JexShaderCompiler/x86/CodeContainer.h"

namespace WGFShaderCompilerEncoder {

using namespace WGFShaderCompiler;

namespace {

constexpr uint32_t kUndefinedLabel = UINT32_MAX;
// An x86 instruction has at most 15 bytes, and the last eight-byte store of emitBytes can begin no
// later than its end, so 23 bytes would do.
constexpr size_t kInstructionMargin = 32;
constexpr uint8_t kShortBranchSize = 2;
constexpr uint32_t kSlotSize = 16;

constexpr uint32_t roundUpToSlot(uint32_t bytes) {
    return (bytes + kSlotSize - 1) / kSlotSize * kSlotSize;
}

std::atomic<uint32_t> compileCounter = 0;

enum Mod : uint8_t { noDisplacement, displacement8, displacement32, registerDirect };

// The values of ModRM.rm, SIB.index and SIB.base that do not name a register.
constexpr uint8_t kSibFollows = 4, kRipRelative = 5, kNoIndex = 4, kNoBase = 5;

/// A ModRM or SIB byte. The fourth bit of a register number travels in the REX prefix.
constexpr uint8_t packFields(unsigned high, unsigned middle, unsigned low) {
    return high << 6 | (middle & 7) << 3 | (low & 7);
}

constexpr uint8_t kEmptyRex = 0x40;

// Sets W for a 64-bit operand and R, X and B for the fourth bits of reg, index and base. A wide
// operand with reg 9 and base 3 gives 0x40 | 8 | 4 = 0x4C. An absent index or base must not count
// as high.
uint8_t computeRex(const Instruction& instruction, uint8_t reg, const Operand& rm) {
    const auto isWide = [](const Operand& operand) {
        return operand.isGpr() ? operand.gpr().wide : operand.kind() == Operand::Kind::memory && operand.address().wide;
    };
    const auto isHigh = [](uint8_t number) { return number >= 8 && number != Address::kNoRegister; };

    // A shift count is cl at whatever width it was given.
    const bool secondCounts = instruction.form->operands[1] != OperandClass::shiftCount;
    const bool wide = isWide(instruction.operands[0]) || (secondCounts && isWide(instruction.operands[1]));
    const bool inMemory = rm.kind() == Operand::Kind::memory;
    const bool highIndex = inMemory && isHigh(rm.address().index);
    const bool highBase = inMemory ? isHigh(rm.address().base) : rm.isRegister() && isHigh(rm.registerNumber());
    return kEmptyRex | wide << 3 | isHigh(reg) << 2 | highIndex << 1 | highBase;
}

size_t immediateSize(OperandClasses slot) {
    if (slot & OperandClass::imm32) return 4;
    if (slot & OperandClass::imm16) return 2;
    return slot & (OperandClass::imm8 | OperandClass::signedImm8) ? 1 : 0;
}

intptr_t distance(const void* from, const void* to) {
    return reinterpret_cast<intptr_t>(to) - reinterpret_cast<intptr_t>(from);
}

/// jmp [rip + 2], two bytes of padding, and the address.
Constant farJumpTo(const void* target) {
    // In memory this reads FF 25 02 00 00 00 CC CC, then the address. The jump ends at byte 6, and
    // 6 + 2 = 8 is where the address begins.
    const auto address = reinterpret_cast<uintptr_t>(target);
    return {{0x000225FF, 0xCCCC0000, static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32)}};
}

}  // namespace

/// Where the code's offsets end up once the branches have been cut to their present sizes.
class CCodeWriter::ShrunkOffsets {
public:
    // Entry i is the number of bytes cut from the first i branches: two 5-byte jumps now of sizes
    // 2 and 0 give 0, 3, 8.
    explicit ShrunkOffsets(std::span<const Branch> branches) : branches_(branches) {
        removedBefore_.reserve(branches.size() + 1);
        removedBefore_.push_back(0);
        for (const Branch& branch : branches)
            removedBefore_.push_back(removedBefore_.back() + branch.longSize - branch.size);
    }

    int32_t operator()(uint32_t offset) const {
        // The search needs ascending starts, which hold because write appends branches as
        // position_ grows. A branch that starts at the offset itself is not counted: with a jump
        // at 10 cut from 5 bytes to 2, offset 10 stays 10 and offset 15 becomes 12.
        const auto next = std::ranges::lower_bound(branches_, offset, {}, &Branch::start);
        return static_cast<int32_t>(offset - removedBefore_[next - branches_.begin()]);
    }

private:
    std::span<const Branch> branches_;
    std::vector<uint32_t> removedBefore_;
};

// Clears all state but the module name, including the labels, branches and fixups that finish
// leaves behind, so it must run before the next beginCode. The atomic counter gives compiles on
// different threads their own numbers.
void CCodeWriter::reset(CodeCategory category) {
    JEXPtr<char[]> moduleName = std::move(moduleName_);
    *this = {};
    moduleName_ = std::move(moduleName);
    category_ = category;
    compileNumber_ = ++compileCounter;
}

void CCodeWriter::setModuleName(std::string_view name) {
    // The old name is released only after the copy succeeds, so a failure leaves it in place.
    JEXPtr<char[]> copy(static_cast<char*>(jexMalloc(name.size() + 1)));
    if (!copy) throwOutOfMemory();
    name.copy(copy.get(), name.size());
    copy[name.size()] = '\0';
    moduleName_ = std::move(copy);
}

// Numbers start at 1, so lookups subtract one. The position stays undefined until
// defineLabelPosition, which lets branches refer forward.
Label CCodeWriter::newLabel() {
    labelPositions_.push_back(kUndefinedLabel);
    return {static_cast<uint32_t>(labelPositions_.size())};
}

void CCodeWriter::defineLabelPosition(Label label) {
    JIT_ASSERT(label && label.number <= labelPositions_.size());
    labelPositions_[label.number - 1] = position_;
}

uint32_t CCodeWriter::labelPosition(Label label) const {
    // A label that was never defined ends the compile here, when finish first needs its position.
    if (!label || label.number > labelPositions_.size() || labelPositions_[label.number - 1] == kUndefinedLabel)
        throwUnsupported();
    return labelPositions_[label.number - 1];
}

void CCodeWriter::beginCode(CCodeContainer& container, size_t initialSize) {
    container_ = &container;
    position_ = 0;
    block_ = container.allocateCode(initialSize);
    if (block_.empty()) throwOutOfMemory();
}

void CCodeWriter::ensureRoom(size_t bytes) {
    if (position_ + bytes <= block_.size()) return;
    // At least doubling keeps repeated growth cheap. A 1000-byte block at position 990 that needs
    // 32 more becomes 2000 bytes. The block may move, so pointers into it do not survive this
    // call.
    const auto larger = container_->growCode(std::max(2 * block_.size(), position_ + bytes), position_);
    if (larger.empty()) throwOutOfMemory();
    block_ = larger;
}

void CCodeWriter::emitBytes(uint64_t value, size_t count) {
    // The margin leaves room to store all eight bytes; what follows overwrites the surplus.
    std::memcpy(&block_[position_], &value, sizeof value);
    position_ += count;
}

// Emits the highest byte first, against the little-endian order of emitBytes: 0x0FAF becomes 0F
// AF.
void CCodeWriter::emitOpcode(uint32_t opcode) {
    if (opcode > 0xFFFF) emitBytes(opcode >> 16, 1);
    if (opcode > 0xFF) emitBytes(opcode >> 8, 1);
    emitBytes(opcode, 1);
}

// Records where the four-byte displacement lies. trailingBytes counts the immediate after it,
// because the processor measures from the end of the whole instruction.
void CCodeWriter::emitFixup(const Operand& target, size_t trailingBytes) {
    fixups_.push_back({position_, static_cast<uint8_t>(trailingBytes), target});
    emitBytes(0, 4);
}

void CCodeWriter::write(const Instruction& instruction) {
    ensureRoom(kInstructionMargin);
    const InstructionForm& form = *instruction.form;
    const auto& [first, second, third] = instruction.operands;
    const auto [layout, fixedValue] = form.encoding;

    if (form.operands[0] & OperandClass::label) {
        const uint32_t start = position_;
        emitOpcode(form.opcode);
        // A call keeps its four-byte displacement, so it is an ordinary fixup and takes no part in
        // branch shortening.
        if (form.mnemonic == call) return emitFixup(first, 0);
        emitBytes(0, 4);
        const auto size = static_cast<uint8_t>(position_ - start);
        return branches_.push_back({start, first.label(), size, size});
    }

    // The layout decides which operand goes in the rm field. The other register, or the form's
    // fixed value, fills reg.
    const bool rmIsSecond = layout == OperandEncoding::regFromRm || layout == OperandEncoding::predicate;
    const Operand& rm = rmIsSecond ? second : first;
    const uint8_t reg = rmIsSecond                             ? first.registerNumber()
                        : layout == OperandEncoding::rmFromReg ? second.registerNumber()
                                                               : fixedValue;

    // A REX prefix counts only directly before the opcode, so the form's own prefix must precede
    // it. With plusRegister, the low three bits of the register join the opcode and the fourth
    // travels in REX.
    if (form.prefix) emitBytes(form.prefix, 1);
    if (const uint8_t rex = computeRex(instruction, reg, rm); rex != kEmptyRex) emitBytes(rex, 1);
    emitOpcode(form.opcode + (layout == OperandEncoding::plusRegister ? first.registerNumber() & 7 : 0));

    // No form has more than one immediate.
    size_t immediateBytes = layout == OperandEncoding::predicate;
    // The predicate layout sends its fixed value as a one-byte immediate. An immediate operand
    // replaces both the value and the size.
    int32_t immediate = fixedValue;
    for (size_t slot = 0; slot < instruction.operands.size(); ++slot) {
        if (!instruction.operands[slot].isImmediate()) continue;
        immediateBytes = immediateSize(form.operands[slot]);
        immediate = instruction.operands[slot].immediate();
    }

    if (layout != OperandEncoding::bare && layout != OperandEncoding::plusRegister)
        encodeModRM(reg, rm, immediateBytes);
    emitBytes(immediate, immediateBytes);
}

void CCodeWriter::encodeModRM(uint8_t reg, const Operand& rm, size_t trailingBytes) {
    if (rm.isRegister()) {
        emitBytes(packFields(registerDirect, reg, rm.registerNumber()), 1);
    } else if (rm.kind() == Operand::Kind::constant) {
        emitBytes(packFields(noDisplacement, reg, kRipRelative), 1);
        emitFixup(rm, trailingBytes);
    } else {
        encodeAddress(reg, rm.address());
    }
}

void CCodeWriter::encodeAddress(uint8_t reg, const Address& address) {
    // Index 4 in a SIB byte means no index, so rsp cannot be one. r12 can, because REX tells it
    // apart.
    JIT_ASSERT(address.index != rsp.number && std::has_single_bit(address.scale) && address.scale <= 8);
    const bool hasBase = address.base != Address::kNoRegister;
    const bool hasIndex = address.index != Address::kNoRegister;
    const uint8_t base = hasBase ? address.base & 7 : kNoBase;

    // rbp and r13 share their number with "no base", so they always take a displacement.
    Mod mod = displacement32;
    // Without a base, mod 0 with base 5 means a bare 32-bit displacement. A plain [rbp] therefore
    // becomes mod 1 with a zero byte.
    if (!hasBase || (address.displacement == 0 && base != kNoBase)) {
        mod = noDisplacement;
    } else if (std::in_range<int8_t>(address.displacement)) {
        mod = displacement8;
    }

    // rsp and r12 share theirs with "SIB follows", so they always take a SIB byte.
    if (hasIndex || !hasBase || base == kSibFollows) {
        emitBytes(packFields(mod, reg, kSibFollows), 1);
        emitBytes(packFields(std::countr_zero(address.scale), hasIndex ? address.index : kNoIndex, base), 1);
    } else {
        emitBytes(packFields(mod, reg, base), 1);
    }
    // An address without a base has mod 0 and still needs all four bytes.
    emitBytes(address.displacement, mod == displacement8 ? 1 : mod == displacement32 || !hasBase ? 4 : 0);
}

void CCodeWriter::finish(const JEXCompileOptions& options) {
    relaxBranches(options.flags);
    compactCode();
    resolveFixups();

    // The report waits for the fixups, so that the profiler sees final bytes, and comes before
    // position_ is cleared.
    if (options.reportToProfiler) {
        const std::string_view moduleName = moduleName_ ? moduleName_.get() : "";
        const std::string name = moduleName.empty() ? codeCategoryName(category_, compileNumber_) : "";
        reportCodeToProfiler(moduleName.empty() ? name : moduleName, block_.first(position_));
    }
    // The size covers the instructions alone, not the constants and thunks behind them. The writer
    // lets go of the container here.
    std::exchange(container_, nullptr)->setCodeSize(std::exchange(position_, 0));
    block_ = {};
}

/// Branches only ever shrink, so one that fits under the sizes at the start of a pass goes on fitting.
void CCodeWriter::relaxBranches(OptionFlags flags) {
    // Shrinking one branch can bring another into range, so passes repeat until one changes
    // nothing. Sizes only fall, so this ends.
    for (bool changed = true; std::exchange(changed, false);) {
        // The sums are a snapshot: a size cut during this pass first counts in the next one.
        const ShrunkOffsets shrunk(branches_);
        for (Branch& branch : branches_) {
            const uint32_t target = labelPosition(branch.target);
            const bool forward = target > branch.start;
            // A forward target and the branch's end both move with the branch's own size, so the
            // present end serves. A backward target stays put, so the end is taken as if the
            // branch were already short.
            const int32_t shortEnd = forward ? shrunk(branch.start + branch.longSize)  //
                                             : shrunk(branch.start) + kShortBranchSize;
            const int32_t displacement = shrunk(target) - shortEnd;

            uint8_t size = branch.size;
            if (flags & OPT_SHORTEN_BRANCHES && std::in_range<int8_t>(displacement)) size = kShortBranchSize;
            // Only a forward branch can reach 0, since a backward one is at most -2.
            if (flags & OPT_DROP_JUMPS_TO_NEXT && displacement == 0) size = 0;
            if (size < branch.size) {
                branch.size = size;
                changed = true;
            }
        }
    }
}

/// Closes the gaps that the shrunken branches leave, and gives the branches their displacements.
void CCodeWriter::compactCode() {
    constexpr uint8_t kLongJmp = 0xE9, kShortJmp = 0xEB, kShortJcc = 0x70, kConditionBits = 0x0F;

    const ShrunkOffsets shrunk(branches_);
    uint8_t* const code = block_.data();
    uint32_t moved = 0;
    // The ranges can overlap, hence memmove. Code only moves down, so going through it in
    // ascending order never overwrites bytes still to be moved.
    const auto moveUpTo = [&](uint32_t end) { std::memmove(code + shrunk(moved), code + moved, end - moved); };

    for (const Branch& branch : branches_) {
        // The last opcode byte sits just before the four displacement bytes: at the start of a
        // 5-byte jmp, one further in a 6-byte conditional jump. It is read before anything moves.
        const uint8_t opcode = code[branch.start + branch.longSize - 5];
        // Copies the code before the branch and as many of its bytes as it keeps, then skips the
        // rest of the long form.
        moveUpTo(branch.start + branch.size);
        moved = branch.start + branch.longSize;

        const int32_t end = shrunk(moved);
        const int32_t displacement = shrunk(labelPosition(branch.target)) - end;
        if (branch.size == branch.longSize) {
            std::memcpy(code + end - sizeof displacement, &displacement, sizeof displacement);
        } else if (branch.size == kShortBranchSize) {
            // The condition is in the low four bits of both forms, so 0F 84 becomes 74. A dropped
            // branch writes nothing.
            code[end - 2] = opcode == kLongJmp ? kShortJmp : kShortJcc | (opcode & kConditionBits);
            code[end - 1] = static_cast<uint8_t>(displacement);
        }
    }
    moveUpTo(position_);

    position_ = shrunk(position_);
    // Labels and fixups change only after the loop, which still looks up labels by their old
    // offsets.
    for (Fixup& fixup : fixups_) fixup.position = shrunk(fixup.position);
    for (uint32_t& position : labelPositions_) {
        if (position != kUndefinedLabel) position = shrunk(position);
    }
}

/// Gives each distinct constant and each function a slot behind the code; a function's slot holds its far thunk.
void CCodeWriter::resolveFixups() {
    // The contents serve as the key, so equal constants share a slot, as do repeated calls of one
    // function.
    const auto slotContents = [](const Operand& target) {
        return target.kind() == Operand::Kind::function ? farJumpTo(target.function().address) : target.constant();
    };

    // The immediate constant buffer leads the area, and a constant that equals one of its entries is read from there.
    std::map<Constant, uint32_t> slots;
    const uint32_t buffer = roundUpToSlot(position_);
    for (uint32_t entry = 0; entry < icbSize_ / kSlotSize; ++entry) {
        Constant words;
        std::copy_n(icb_.get() + entry * kSlotSize / sizeof(uint32_t), words.words.size(), words.words.begin());
        slots.try_emplace(words, buffer + entry * kSlotSize);
    }
    uint32_t areaEnd = buffer + roundUpToSlot(icbBytes_);
    for (const Fixup& fixup : fixups_) {
        // Label targets lie in the code and need no slot. The area grows only when the contents
        // are new.
        if (fixup.target.kind() != Operand::Kind::label &&
            slots.try_emplace(slotContents(fixup.target), areaEnd).second)
            areaEnd += kSlotSize;
    }

    // This may move the code, so only now is it known which calls are far.
    ensureRoom(areaEnd - position_);
    uint8_t* const code = block_.data();
    if (icb_) std::memcpy(code + buffer, icb_.get(), icbBytes_);
    for (const auto& [contents, offset] : slots) std::memcpy(code + offset, &contents, kSlotSize);
    if (icb_) icbPosition_ = buffer;

    for (const auto& [position, trailingBytes, target] : fixups_) {
        const uint8_t* end = code + position + sizeof(int32_t) + trailingBytes;
        const void* address = nullptr;
        if (target.kind() == Operand::Kind::label) {
            address = code + labelPosition(target.label());
        } else if (target.kind() == Operand::Kind::function &&
                   std::in_range<int32_t>(distance(end, target.function().address))) {
            address = target.function().address;
        } else {
            address = code + slots.at(slotContents(target));
        }
        const auto displacement = static_cast<int32_t>(distance(end, address));
        std::memcpy(code + position, &displacement, sizeof displacement);
    }
}

void CCodeWriter::setImmediateConstantBuffer(std::span<const uint32_t> words, uint32_t pixelsPerIteration) {
    if (words.empty()) return;
    icb_.reset(static_cast<uint32_t*>(jexAlignedMalloc(words.size_bytes() * pixelsPerIteration, kSlotSize)));
    if (!icb_) throwOutOfMemory();
    // Only whole 16-byte entries count towards icbSize_, while icbBytes_ covers all the words. Six
    // words at four pixels give 64 and 96.
    icbSize_ = static_cast<uint32_t>(words.size_bytes() / kSlotSize * kSlotSize * pixelsPerIteration);
    icbBytes_ = static_cast<uint32_t>(words.size_bytes() * pixelsPerIteration);

    uint32_t* next = icb_.get();
    // Each word is repeated once per pixel, so at four pixels one word fills a 16-byte slot.
    for (uint32_t word : words) next = std::fill_n(next, pixelsPerIteration, word);
}

/// Encoded code holds the buffer behind it, and the container shows the runtime that copy.
void CCodeWriter::finalizeContainer(CCodeContainer& container) {
    // A position exists only once resolveFixups has copied the buffer behind the code, so this
    // must follow finish. Otherwise the container takes ownership of the separate buffer.
    if (icbPosition_) {
        const auto* pWords = reinterpret_cast<const uint32_t*>(container.getCodeAddress() + *icbPosition_);
        container.setImmediateConstantBuffer(pWords, std::exchange(icbSize_, 0));
        icb_.reset();
    } else {
        container.setImmediateConstantBuffer(std::move(icb_), std::exchange(icbSize_, 0));
    }
    icbBytes_ = 0;
    icbPosition_.reset();
}

}  // namespace WGFShaderCompilerEncoder
