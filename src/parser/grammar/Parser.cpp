#include "parser/grammar/Parser.h"

#include "Grammar.h"
#include "parser/grammar/ParserLog.h"
#include "parser/grammar/Scanner.h"

namespace Tarn::DazedIdarodar {

bool parseSourceStrings(std::string_view source, int inputStringId, ParseContext& context) {
    KeptValues keep;
    ParserTrace trace;
    Scanner scanner(context, keep, source, inputStringId);

    // The parser's own result says only that the text was grammatical; the reports say whether it was right.
    yyparse(context, scanner, keep, trace);
    return context.errorCount == 0;
}

}  // namespace Tarn::DazedIdarodar
