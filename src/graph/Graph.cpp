/*
 * Guards the records of a graph and prints them as text. The four accessors go through valid(),
 * which refuses a graph whose diagnostics hold an error, so a host asks isValid() first. A graph
 * is printed in sections, through those same accessors: its interface, its kernels, its nodes and
 * then its connections.
 */
#include "graph/Graph.h"

#include <algorithm>

#include "common/NumberText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Logging.h"

namespace Tarn::DazedIdarodar {

namespace {

template <class T>
void printIndented(std::ostream& out, const T& value) {
    // The indentation is set on a wrapper that lives for this call, so what the caller writes to
    // `out` afterwards is not indented.
    Logging::FilteringOStream<> indented(out);
    indented.inserter().setIndent(2);
    indented << value;
}

void printImages(std::ostream& out, const char* heading, const TarnVector<ImageInfo>& images) {
    out << heading << ":\n";
    // A 4-channel image called src gives "  image4 src".
    for (const ImageInfo& image : images) out << "  image" << toText(image.channels) << ' ' << image.name << '\n';
}

void printInterface(std::ostream& out, const GraphInterface& graph) {
    out << "Graph name : " << graph.name() << '\n' << graph.graphMetadata();
    for (const ParameterInfo& parameter : graph.parameters()) out << parameter << '\n';
    printOrder(out, graph.orderedParameters(), "parameter");
    printImages(out, "Input images", graph.inputImages());
    printOrder(out, graph.orderedImageParameters(), "input image");
    printImages(out, "Output images", graph.outputImages());
}

void printKernels(std::ostream& out, const TarnVector<KernelInfo>& kernels) {
    out << toText(kernels.size()) << " embedded kernels\n";
    for (int index = 0; const KernelInfo& kernel : kernels) {
        // Kernels are numbered from 0 in document order, while the line printed below is a
        // position in the XML text.
        out << "Kernel " << toText(index++) << '\n';
        printIndented(out, kernel);
        out << '\n';
    }
    out << '\n';
}

/// What a host is told when it reads the records of a graph that did not compile.
TarnString invalidText(const Diagnostics& diagnostics) {
    // The list must hold an error, as `first` is read without a test for the end.
    const auto first = std::ranges::find_if(diagnostics, isError);
    const TarnString where = first->line > 0 ? " on line " + toText(first->line) : TarnString();
    return "isValid(): the graph has errors, the first" + where + ": " + first->message;
}

}  // namespace

const Graph& Graph::valid() const {
    // Handing back the graph lets an accessor check and pick its member in one expression.
    TARN_CHECK(isValid(), invalidText(errorsAndWarnings_));
    return *this;
}

const GraphInterface& Graph::graphInterface() const {
    return valid().interface_;
}

const TarnVector<KernelInfo>& Graph::embeddedKernelVector() const {
    return valid().embeddedKernels_;
}

const TarnVector<NodeInfo>& Graph::nodeVector() const {
    return valid().nodes_;
}

const TarnVector<ConnectionInfo>& Graph::connectionVector() const {
    return valid().connections_;
}

std::ostream& operator<<(std::ostream& out, const ConnectionInfo& connection) {
    return out << connection.from() << " -> " << connection.to();
}

std::ostream& operator<<(std::ostream& out, const KernelInfo& kernel) {
    return out << "Line " << toText(kernel.line()) << '\n' << kernel.kernelString();
}

std::ostream& operator<<(std::ostream& out, const NodeInfo& node) {
    out << "node " << node.id() << ' ' << node.metaData() << '\n';
    printIndented(out, node.evaluateParametersFunction());
    return out;
}

std::ostream& operator<<(std::ostream& out, const Graph& graph) {
    // This test comes first because the accessors used below refuse an invalid graph.
    if (!graph.isValid()) return out << "invalid graph";
    printInterface(out, graph.graphInterface());
    printKernels(out, graph.embeddedKernelVector());
    for (const NodeInfo& node : graph.nodeVector()) out << node << '\n';
    for (const ConnectionInfo& connection : graph.connectionVector()) out << connection << '\n';
    return out;
}

}  // namespace Tarn::DazedIdarodar
