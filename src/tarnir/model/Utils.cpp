/*
 * Formats floats for listings through std::to_chars, which ignores the locale.
 */
#include "tarnir/model/Utils.h"

#include <charconv>

namespace Tarn::DazedIdarodar::ir {

TarnString Utils::prepareFloatForPrinting(float value) {
    char text[32];
    // The digits carry no terminating null, so the string is built from the start and the end
    // pointer that to_chars returns. The longest shortest form, such as -1.17549435e-38, has 15
    // characters, so 32 leave room and the error code needs no test.
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

}  // namespace Tarn::DazedIdarodar::ir
