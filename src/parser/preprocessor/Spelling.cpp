#include "parser/preprocessor/Spelling.h"

#include <charconv>
#include <limits>

namespace Tarn::DazedIdarodar {

int intValueOf(std::string_view digits, int base) {
    int value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    return result.ec == std::errc::result_out_of_range ? std::numeric_limits<int>::max() : value;
}

float floatValueOf(std::string_view literal) {
    double value = 0;
    const auto result = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    if (result.ec != std::errc::result_out_of_range) return static_cast<float>(value);

    // A literal has too few digits to leave the range of double by them: the exponent's sign tells which way it went.
    return literal.find('-') == std::string_view::npos ? std::numeric_limits<float>::infinity() : 0.0f;
}

}  // namespace Tarn::DazedIdarodar
