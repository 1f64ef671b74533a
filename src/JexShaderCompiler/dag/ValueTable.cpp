/*
 * Maps keys to operands by open addressing with linear probing. Entries lie densely in one vector,
 * while the slots hold their positions plus one, so that 0 can mean free. Each entry remembers its
 * slot, which lets clearing touch used slots only; growing must therefore renew those numbers.
 */
#include "JexShaderCompiler/dag/ValueTable.h"

#include <algorithm>
#include <bit>

namespace WGFShaderCompiler {
namespace {

uint32_t hashOf(const ValueTable::Key& key) {
    constexpr uint64_t kGoldenRatio = 0x9E3779B97F4A7C15;
    uint64_t hash = uint64_t{key.version} << 16 | key.componentOffset << 8 | key.opcode;
    for (const QuadOperand& input : key.inputs) {
        const auto [low, high] = std::bit_cast<std::array<uint64_t, 2>>(input.values);
        hash = (std::rotl(hash, 29) ^ low ^ std::rotl(high, 13)) * kGoldenRatio;
    }
    // Multiplication carries differences upwards, so the upper half is the better mixed one.
    return hash >> 32;
}

}  // namespace

QuadOperand& ValueTable::operator[](const Key& key) {
    // Growing first guarantees a free slot, without which probing for a new key would not end. At
    // 256 slots, the look-up that finds 128 entries enlarges the table to 1024.
    if (2 * entries_.size() >= slots_.size()) grow();
    const uint32_t slot = findSlot(key);
    if (slots_[slot] == 0) {
        entries_.push_back({key, {}, slot});
        slots_[slot] = static_cast<uint32_t>(entries_.size());
    }
    return entries_[slots_[slot] - 1].value;
}

void ValueTable::clear() {
    for (const Entry& entry : entries_) slots_[entry.slot] = 0;
    entries_.clear();
}

uint32_t ValueTable::findSlot(const Key& key) const {
    const auto mask = static_cast<uint32_t>(slots_.size() - 1);
    uint32_t slot = hashOf(key) & mask;
    while (slots_[slot] != 0 && entries_[slots_[slot] - 1].key != key) slot = (slot + 1) & mask;
    return slot;
}

void ValueTable::grow() {
    constexpr size_t kFirstSize = 256;
    slots_.assign(std::max(4 * slots_.size(), kFirstSize), 0);
    uint32_t count = 0;
    for (Entry& entry : entries_) {
        entry.slot = findSlot(entry.key);
        slots_[entry.slot] = ++count;
    }
}

}  // namespace WGFShaderCompiler
