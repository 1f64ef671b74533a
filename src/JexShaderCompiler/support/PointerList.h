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
            m_items.push_back(item);
        } catch (const std::bad_alloc&) {
            throw EListOutOfMemory{};
        }
    }
    void addUnique(T* item) {
        if (!contains(item)) add(item);
    }

    /// Removes the first occurrence, if there is one.
    void remove(const T* item) {
        const auto found = std::ranges::find(m_items, item);
        if (found == m_items.end()) return;
        *found = m_items.back();
        m_items.pop_back();
    }
    void removeAll(const T* item) { std::erase(m_items, item); }
    template <class Predicate>
    void removeIf(Predicate predicate) {
        std::erase_if(m_items, predicate);
    }
    void clear() { m_items.clear(); }

    T* at(uint32_t index) const {
        if (index >= count()) throw EListOutOfRange{};
        return m_items[index];
    }
    bool contains(const T* item) const { return std::ranges::find(m_items, item) != m_items.end(); }
    uint32_t count() const { return static_cast<uint32_t>(m_items.size()); }
    bool empty() const { return m_items.empty(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<T*> m_items;
};

}  // namespace WGFShaderCompiler
