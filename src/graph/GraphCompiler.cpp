/*
 * Parses in the constructor with a temporary parser, whose graph outlives it.
 */
#include "graph/GraphCompiler.h"

#include "graph/GraphParser.h"

namespace Tarn::DazedIdarodar {

GraphCompiler::GraphCompiler(const TarnString& text) : pGraph_(GraphParser(text).pGraph()) {}

}  // namespace Tarn::DazedIdarodar
