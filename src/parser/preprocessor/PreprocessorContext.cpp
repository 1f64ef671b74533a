/*
 * Forwards the preprocessor's errors and warnings to the parse context; a syntax error differs
 * from other errors in the reason handed along, and a warning takes the current location.
 */
#include "parser/preprocessor/PreprocessorContext.h"

#include "parser/grammar/ParseContext.h"

namespace Tarn::DazedIdarodar {

void PreprocessorContext::reportError(TSourceLoc loc, std::string_view message) {
    parseContext.reportParseError(loc, "", "", message);
}

void PreprocessorContext::reportSyntaxError(TSourceLoc loc, std::string_view message) {
    parseContext.reportParseError(loc, "syntax error", "", message);
}

void PreprocessorContext::reportWarning(std::string_view message) {
    parseContext.reportParseWarning(currentSourceLoc, message);
}

}  // namespace Tarn::DazedIdarodar
