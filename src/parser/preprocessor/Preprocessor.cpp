/*
 * Drives the preprocessor: it pulls raw tokens, sends lines that begin with "#" to the directives,
 * offers identifiers to the macro expander and returns the text of what remains. An expanded name
 * is not returned; the loop goes round and reads its replacement.
 */
#include "parser/preprocessor/Preprocessor.h"

#include <climits>

namespace Tarn::DazedIdarodar {

// context_ must be declared before input_, and input_ before directives_, since the later ones are
// built from references to the earlier.
Preprocessor::Preprocessor(ParseContext& parseContext, std::string_view source, int inputStringId)
    : context_(parseContext, inputStringId), input_(context_, source), directives_(context_, input_) {}

std::string_view Preprocessor::readPreprocessedToken() {
    for (;;) {
        const PreprocessorToken token = input_.scan();
        switch (token.code) {
            case PpEndOfInput:
                if (directives_.isInsideConditional())
                    context_.reportSyntaxError("#endif missing!! Compilation stopped");
                return {};
            case PpNewline: bAtLineStart_ = true; break;
            case '#':
                if (!bAtLineStart_) {
                    context_.reportSyntaxError(
                        "preprocessor command must not be preceded by any other statement in that line");
                    // The caller takes this empty text for the end of input.
                    return {};
                }
                // bAtLineStart_ stays true, so another directive may follow.
                directives_.readDirectiveLine();
                break;
            default:
                // Cleared before the macro is expanded, so a macro that expands to nothing still
                // counts as something before a "#".
                bAtLineStart_ = false;
                directives_.noteStatement();
                if (token.code != PpIdentifier || !input_.macroExpand(token.atom)) return deliver(token);
        }
    }
}

std::string_view Preprocessor::deliver(const PreprocessorToken& token) {
    bTokensDelivered_ = true;
    if (token.code > UCHAR_MAX) return context_.textOf(token);

    // Characters that the language has no use for have no atom, yet the scanner must name them.
    character_ = static_cast<char>(token.code);
    // The view points into the member, so the next one-character token overwrites it.
    return {&character_, 1};
}

}  // namespace Tarn::DazedIdarodar
