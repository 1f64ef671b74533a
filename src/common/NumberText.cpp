#include "common/NumberText.h"

#include <limits>

namespace Tarn {
namespace {

TarnString format(double value, std::chars_format style, int precision) {
    constexpr int kLongestWholePart = std::numeric_limits<double>::max_exponent10 + sizeof "-0.";
    TarnString text(kLongestWholePart + precision, '\0');
    return {text.data(), std::to_chars(text.data(), text.data() + text.size(), value, style, precision).ptr};
}

}  // namespace

TarnString toFixedText(double value, int decimals) {
    return format(value, std::chars_format::fixed, decimals);
}

TarnString toGeneralText(double value, int significantDigits) {
    return format(value, std::chars_format::general, significantDigits);
}

}  // namespace Tarn
