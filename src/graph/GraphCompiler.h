#pragma once

#include "graph/Graph.h"

namespace Tarn::DazedIdarodar {

/// Reads the XML description of a graph. Whatever is wrong with the text is among the graph's diagnostics.
/// Compiling the embedded kernels, and matching them with nodes and connections, is left to the host.
class GraphCompiler {
public:
    explicit GraphCompiler(const TarnString& text);

    SharedPtr<Graph> pGraph() const { return pGraph_; }

private:
    SharedPtr<Graph> pGraph_;
};

}  // namespace Tarn::DazedIdarodar
