#pragma once

#include <cstdint>
#include <vector>

#include "JexShaderCompiler/dag/QuadOperand.h"

namespace WGFShaderCompiler {

/// The registers `first` up to, but not including, `end`.
struct RegisterRange {
    uint32_t first = 0;
    uint32_t end = 0;

    constexpr uint32_t size() const { return end - first; }
    bool operator==(const RegisterRange&) const = default;
};

/// The same components of one or more registers: what an access touches, or may touch.
struct ComponentRange {
    RegisterRange registers;
    LaneMask lanes = 0;
};

/// A set of register components. It is sparse, because a block touches few of a program's thousands of registers.
class CComponentSet {
public:
    bool operator==(const CComponentSet&) const = default;
    void clear() { words_.clear(); }

    /// Those of the range's lanes that are in the set for at least one of its registers.
    LaneMask test(const ComponentRange& range) const;
    void add(const ComponentRange& range);
    void remove(const ComponentRange& range);

    /// Returns whether the set grew.
    bool orWith(const CComponentSet& other);
    void andWith(const CComponentSet& other);

    /// Becomes gen | (in & ~kill).
    void transfer(const CComponentSet& gen, const CComponentSet& in, const CComponentSet& kill);

private:
    struct Word {
        uint32_t number;
        uint64_t bits;
        bool operator==(const Word&) const = default;
    };

    template <class Combine>
    static std::vector<Word> merge(const CComponentSet& a, const CComponentSet& b, Combine combine);

    std::vector<Word> words_;  ///< Sorted by number; none is zero.
};

}  // namespace WGFShaderCompiler
