#pragma once

#include <cstdint>
#include <vector>

namespace WGFShaderCompiler {

/// An array for per-block facts about registers: it grows with the highest key used and is cleared in constant time.
template <class T>
class ScratchTable {
public:
    /// The reference lasts until the next look-up.
    T& operator[](uint32_t key) {
        if (key >= entries_.size()) entries_.resize(2 * key + 64);
        Entry& entry = entries_[key];
        if (entry.epoch != epoch_) entry = {T{}, epoch_};
        return entry.value;
    }

    void clear() { ++epoch_; }

private:
    struct Entry {
        T value{};
        uint32_t epoch = 0;
    };

    std::vector<Entry> entries_;
    uint32_t epoch_ = 0;
};

}  // namespace WGFShaderCompiler
