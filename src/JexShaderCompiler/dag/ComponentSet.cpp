/*
 * Keeps sets of register components as a sorted vector of 64-bit words, each holding four lanes
 * for 16 registers. Operations on a range split it into words and find each by binary search,
 * while operations on two sets walk both vectors side by side in `merge`. All of them keep the
 * words sorted and free of zeros, so equal sets have equal vectors and can be compared directly.
 */
#include "JexShaderCompiler/dag/ComponentSet.h"

#include <algorithm>
#include <functional>

namespace WGFShaderCompiler {
namespace {

constexpr uint32_t kRegistersPerWord = 16;
// Multiplying this by a lane mask copies the mask to every register. A mask fits in four bits, so
// nothing carries over.
constexpr uint64_t kFirstLaneOfEachRegister = 0x1111111111111111;

/// Calls `visit` with the number and the bits of each word that the range covers.
template <class Visit>
void forEachWord(const ComponentRange& range, Visit visit) {
    // Without this, `add` would insert words of zero.
    if (range.lanes == 0) return;
    for (uint32_t first = range.registers.first; first < range.registers.end;) {
        const uint32_t skipped = first % kRegistersPerWord;
        const uint32_t count = std::min(range.registers.end - first, kRegistersPerWord - skipped);
        // Registers 14 up to 18 with lanes 0b0011 give two words: 0x33 shifted left by 56 in word
        // 0, then 0x33 in word 1. As `count` is at least 1, no shift reaches 64.
        const uint64_t registers = kFirstLaneOfEachRegister >> 4 * (kRegistersPerWord - count) << 4 * skipped;
        visit(first / kRegistersPerWord, registers * range.lanes);
        first += count;
    }
}

}  // namespace

LaneMask CComponentSet::test(const ComponentRange& range) const {
    uint64_t found = 0;
    forEachWord(range, [&](uint32_t number, uint64_t bits) {
        const auto word = std::ranges::lower_bound(words_, number, {}, &Word::number);
        if (word != words_.end() && word->number == number) found |= word->bits & bits;
    });
    // Folds the 16 registers onto the lowest one by halves: 0x4000000000000001 ends with 0b0101 in
    // its low four bits.
    for (unsigned shift = 32; shift >= 4; shift /= 2) found |= found >> shift;
    return found & kAllLanes;
}

void CComponentSet::add(const ComponentRange& range) {
    forEachWord(range, [&](uint32_t number, uint64_t bits) {
        auto word = std::ranges::lower_bound(words_, number, {}, &Word::number);
        // Inserting at the lower bound keeps the order. The zero lasts only until the next line.
        if (word == words_.end() || word->number != number) word = words_.insert(word, {number, 0});
        word->bits |= bits;
    });
}

void CComponentSet::remove(const ComponentRange& range) {
    forEachWord(range, [&](uint32_t number, uint64_t bits) {
        const auto word = std::ranges::lower_bound(words_, number, {}, &Word::number);
        if (word == words_.end() || word->number != number) return;
        word->bits &= ~bits;
        if (word->bits == 0) words_.erase(word);
    });
}

template <class Combine>
std::vector<CComponentSet::Word> CComponentSet::merge(const CComponentSet& a, const CComponentSet& b, Combine combine) {
    std::vector<Word> result;
    result.reserve(std::max(a.words_.size(), b.words_.size()));
    auto left = a.words_.begin();
    auto right = b.words_.begin();
    while (left != a.words_.end() || right != b.words_.end()) {
        // An exhausted side gets a number that no real word has, since a register number divided
        // by 16 is far smaller.
        const uint32_t leftNumber = left != a.words_.end() ? left->number : UINT32_MAX;
        const uint32_t rightNumber = right != b.words_.end() ? right->number : UINT32_MAX;
        const uint32_t number = std::min(leftNumber, rightNumber);
        const uint64_t leftBits = leftNumber == number ? (left++)->bits : 0;
        const uint64_t rightBits = rightNumber == number ? (right++)->bits : 0;
        // Words that combine to zero are dropped here, as an intersection often leaves them.
        if (const uint64_t bits = combine(leftBits, rightBits)) result.push_back({number, bits});
    }
    return result;
}

bool CComponentSet::orWith(const CComponentSet& other) {
    if (other.words_.empty()) return false;
    std::vector<Word> result = merge(*this, other, std::bit_or());
    words_.swap(result);
    // After the swap `result` holds the old words. A union never removes anything, so a difference
    // means growth.
    return words_ != result;
}

void CComponentSet::andWith(const CComponentSet& other) {
    words_ = merge(*this, other, std::bit_and());
}

void CComponentSet::transfer(const CComponentSet& gen, const CComponentSet& in, const CComponentSet& kill) {
    words_ = merge(in, kill, [](uint64_t inBits, uint64_t killBits) { return inBits & ~killBits; });
    // Adding `gen` last keeps components that are also in `kill`. `gen` must be another set than
    // this one, whose words are already replaced, but `in` may be this one.
    orWith(gen);
}

}  // namespace WGFShaderCompiler
