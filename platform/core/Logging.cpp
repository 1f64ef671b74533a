/*
 * Delays the indent until a line's first character other than a newline: with an indent of 2,
 * "a\n\nb" becomes "  a\n\n  b".
 */
#include "platform/core/Logging.h"

namespace Tarn::Logging {

int LoggingInserter::operator()(std::streambuf& destination, int character) {
    constexpr int kFailed = std::streambuf::traits_type::eof();
    if (bAtLineStart_ && character != '\n') {
        for (int column = 0; column < indent_; ++column)
            if (destination.sputc(' ') == kFailed) return kFailed;
    }
    bAtLineStart_ = character == '\n';
    return destination.sputc(static_cast<char>(character));
}

}  // namespace Tarn::Logging
