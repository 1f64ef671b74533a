/*
 * Joins copies of a text end to end; a count of zero or less gives an empty string.
 */
#pragma once

#include <string>
#include <string_view>

namespace Tarn::Test {

inline std::string repeated(std::string_view text, int count) {
    std::string result;
    while (count-- > 0) result += text;
    return result;
}

}  // namespace Tarn::Test
