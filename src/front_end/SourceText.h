#pragma once

#include "platform/core/Containers.h"

namespace Tarn::DazedIdarodar {

namespace LineEndingConvert {

/// Turns every CR LF, and every lone CR, into LF.
TarnString convertToPlatformLineEndings(const TarnString& text);

}  // namespace LineEndingConvert

/// Whether the text begins with UTF-8's byte-order mark.
bool hasBOMInStr(const TarnString& text);

enum class SourceType { kernel, graph, unknown };

/// A guess from two markers, which may stand anywhere, even in a comment.
SourceType getSourceType_DEPRECATED_2_0(const TarnString& text);

}  // namespace Tarn::DazedIdarodar
