#pragma once

#include <iosfwd>

#include "common/ErrorWarningInfo.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

/// The tree as text: a line per node, with its source location, indented by depth. A null root gives no text.
TarnString syntaxTreeText(const TIntermNodePtr& pRoot);

std::ostream& printSyntaxTree(std::ostream& out, const TIntermNodePtr& pRoot);

/// Like `printSyntaxTree`, and reports the nodes that have no text form.
void writeSyntaxTree(const TIntermNodePtr& pRoot, std::ostream& out, Diagnostics& diagnostics);

}  // namespace Tarn::DazedIdarodar
