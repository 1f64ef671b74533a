#pragma once

#include <cstdint>
#include <vector>

#include "JexShaderCompiler/dag/QuadOpcode.h"
#include "JexShaderCompiler/dag/QuadOperand.h"

namespace WGFShaderCompiler {

/// The hash table of value numbering: from an operation and its inputs to the operand that already holds its result.
class ValueTable {
public:
    struct Key {
        QuadOpcode opcode = QOP_DEAD;
        uint8_t componentOffset = 0;
        uint32_t version = 0;  ///< Tells apart the states of memory that an access may see.
        std::array<QuadOperand, 3> inputs{};

        bool operator==(const Key&) const = default;
    };

    /// The key's entry, which is empty if the key is new. The reference lasts until the next look-up.
    QuadOperand& operator[](const Key& key);

    /// Takes time in proportion to the entries, not to the table.
    void clear();

private:
    struct Entry {
        Key key;
        QuadOperand value;
        uint32_t slot;
    };

    uint32_t findSlot(const Key& key) const;
    void grow();

    std::vector<Entry> entries_;
    std::vector<uint32_t> slots_;  ///< One more than an entry's position, or 0. The size is a power of two.
};

}  // namespace WGFShaderCompiler
