#pragma once

#include <list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/Allocator.h"

namespace Tarn {

using TarnString = std::basic_string<char, std::char_traits<char>, TarnAllocator<char>>;

template <class T>
using TarnVector = std::vector<T, TarnAllocator<T>>;
template <class T>
using TarnList = std::list<T, TarnAllocator<T>>;

// The ordered containers compare transparently: a `string_view` finds a `TarnString` key without a copy.
template <class Key, class Value, class Less = std::less<>>
using TarnMap = std::map<Key, Value, Less, TarnAllocator<std::pair<const Key, Value>>>;
template <class Key, class Less = std::less<>>
using TarnSet = std::set<Key, Less, TarnAllocator<Key>>;

template <class Key, class Value, class Hash = std::hash<Key>>
using TarnHashMap = std::unordered_map<Key, Value, Hash, std::equal_to<>, TarnAllocator<std::pair<const Key, Value>>>;
template <class Key, class Hash = std::hash<Key>>
using TarnHashSet = std::unordered_set<Key, Hash, std::equal_to<>, TarnAllocator<Key>>;

}  // namespace Tarn

template <>
struct std::hash<Tarn::TarnString> {
    using is_transparent = void;
    // Not `noexcept`, which tells the hash containers to keep each key's hash and not compute it again.
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
