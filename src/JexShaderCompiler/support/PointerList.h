#pragma once

#include <algorithm>
#include <new>
#include <vector>

#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompiler {

/// A bag of pointers, such as the users of a node. Removal does not keep their order.
template <class T>
class CPointerList {
public:
    void add(T* item) {
        try {
            items_.push_back(item);
        } catch (const std::bad_alloc&) {
            throw EListOutOfMemory{};
        }
    }
    void addUnique(T* item) {
        if (!contains(item)) add(item);
    }

    /// Removes the first occurrence, if there is one.
    void remove(const T* item) {
        const auto found = std::ranges::find(items_, item);
        if (found == items_.end()) return;
        *found = items_.back();
        items_.pop_back();
    }
    void removeAll(const T* item) { std::erase(items_, item); }
    void clear() { items_.clear(); }

    T* at(uint32_t index) const {
        if (index >= count()) throw EListOutOfRange{};
        return items_[index];
    }
    bool contains(const T* item) const { return std::ranges::find(items_, item) != items_.end(); }
    uint32_t count() const { return static_cast<uint32_t>(items_.size()); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<T*> items_;
};

}  // namespace WGFShaderCompiler
