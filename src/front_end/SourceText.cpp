/*
 * Normalises line endings, detects a byte-order mark and guesses a source's kind from its text
 * alone.
 */
#include "front_end/SourceText.h"

namespace Tarn::DazedIdarodar {

TarnString LineEndingConvert::convertToPlatformLineEndings(const TarnString& text) {
    TarnString converted;
    converted.reserve(text.size());
    char previous = 0;
    for (const char c : text) {
        // A CR is written as LF at once, and an LF right after it is dropped: CR LF gives one LF,
        // CR CR LF gives two.
        if (previous != '\r' || c != '\n') converted += c == '\r' ? '\n' : c;
        previous = c;
    }
    return converted;
}

bool hasBOMInStr(const TarnString& text) {
    return text.starts_with("\xEF\xBB\xBF");
}

SourceType getSourceType_DEPRECATED_2_0(const TarnString& text) {
    TarnString squeezed = text;
    // Taking `unsigned char` matters: as a signed `char`, no byte could reach 0x80. Dropping
    // spaces lets `< graph` match as well.
    std::erase_if(squeezed, [](unsigned char c) { return c >= 0x80 || c == ' ' || (c >= '\t' && c <= '\r'); });
    if (squeezed.find("<graph") != TarnString::npos) return SourceType::graph;
    if (squeezed.find("<languageVersion:") != TarnString::npos) return SourceType::kernel;
    return SourceType::unknown;
}

}  // namespace Tarn::DazedIdarodar
