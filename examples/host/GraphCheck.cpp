#include "GraphCheck.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include "Printable.h"
#include "Sources.h"
#include "backend_utils/KernelData.h"
#include "data_flow/Parameter.h"
#include "front_end/KernelFrontEndCompiler.h"
#include "general_purpose/GeneralPurposeFrontEndCompiler.h"
#include "general_purpose/GeneralPurposeIntermediate.h"
#include "graph/GraphCompiler.h"

namespace Host {

using namespace Tarn;
using namespace Tarn::DazedIdarodar;

namespace {

/// An embedded kernel, with what a node needs to find it.
struct EmbeddedKernel {
    TarnString name;
    Metadata metadata;
    KernelPtr pKernel;
};

template <class T>
std::optional<T> metadataValue(const Metadata& metadata, std::string_view key) {
    const T* pValue = DataFlow::valueIf<T>(findMetadata(metadata, key).get());
    return pValue ? std::optional<T>(*pValue) : std::nullopt;
}

bool isNamedBy(const EmbeddedKernel& kernel, const DataFlow::NodeMetaData& wanted) {
    const std::optional<int> version = metadataValue<int>(kernel.metadata, "version");
    return kernel.name == wanted.name && metadataValue<TarnString>(kernel.metadata, "namespace") == wanted.nameSpace &&
           metadataValue<TarnString>(kernel.metadata, "vendor") == wanted.vendor &&
           (!wanted.version || (version && static_cast<unsigned>(*version) == *wanted.version));
}

class GraphChecker {
public:
    GraphChecker(std::string file, SharedPtr<const FunctionLibrary> pLibraries)
        : file_(std::move(file)), pLibraries_(std::move(pLibraries)) {}

    void check() {
        const SharedPtr<Graph> pGraph = GraphCompiler(readFile(file_, kGraphBound)).pGraph();
        report(pGraph->errorsAndWarnings(), file_);
        for (const KernelInfo& info : pGraph->embeddedKernelVector()) checkKernel(info);
        for (const NodeInfo& node : pGraph->nodeVector()) checkNode(*pGraph, node);
        if (nErrors_ != 0) throw std::runtime_error(file_ + " has errors");
    }

private:
    void checkKernel(const KernelInfo& info) {
        const KernelFrontEndMetadataExtractor names(info.kernelString());
        KernelPtr pKernel = KernelFrontEndCompiler(info.kernelString(), pLibraries_).kernel();
        const TarnString kernel = names.name().empty() ? TarnString("the kernel") : "kernel " + names.name();
        print(kernel, pKernel->errorsAndWarnings(), info.line());
        kernels_.push_back({names.name(), names.kernelMetadata(), std::move(pKernel)});
    }

    void checkNode(const Graph& graph, const NodeInfo& node) {
        const TarnString part = "node " + node.id();
        const auto found = std::ranges::find_if(kernels_, [&](const auto& k) { return isNamedBy(k, node.metaData()); });
        if (found == kernels_.end()) {
            if (node.evaluateParametersFunction().empty()) return;
            std::cerr << printable(file_) << ": " << printable(part) << ": (0:" << node.line()
                      << ") WARNING: the graph does not hold kernel " << printable(node.metaData().name)
                      << ", so evaluateParameters goes unchecked\n";
            return;
        }
        // Its own errors have been printed, and without an interface there is nothing to set.
        if (!found->pKernel->isValid()) return;
        // Their lines are the file's own.
        print(part, connectionMistakes(graph, node, found->pKernel->kernelInterface()), 1);
        if (!node.evaluateParametersFunction().empty()) checkEvaluateParameters(graph, node, *found->pKernel);
    }

    /// What the graph connects to the node, or takes from it, that its kernel lacks, and the kernel's inputs that
    /// nothing feeds.
    static Diagnostics connectionMistakes(const Graph& graph, const NodeInfo& node, const KernelInterface& kernel) {
        Diagnostics mistakes;
        const TarnString name = "kernel " + kernel.name();
        TarnSet<TarnString> fed;
        for (const ConnectionInfo& connection : graph.connectionVector()) {
            const LocationInfo &from = connection.from(), &to = connection.to();
            if (!to.isImage() && to.node() == node.id()) {
                fed.insert(to.selection());
                if (!kernel.inputMap().contains(to.selection()))
                    reportError(mistakes, {0, connection.lineNumber()},
                                "'" + to.selection() + "' : " + name + " has no input of this name");
            }
            if (!from.isImage() && from.node() == node.id() && !kernel.outputMap().contains(from.selection()))
                reportError(mistakes, {0, connection.lineNumber()},
                            "'" + from.selection() + "' : " + name + " has no output of this name");
        }
        for (const auto& [input, type] : kernel.inputMap())
            if (!fed.contains(input))
                reportError(mistakes, {0, node.line()}, "'" + input + "' : input of " + name + " is not connected");
        sortErrorsAndWarnings(mistakes, true);
        return mistakes;
    }

    void checkEvaluateParameters(const Graph& graph, const NodeInfo& node, const Kernel& kernel) {
        // The graph's parameters are read by their names, the kernel's are set as "node::name".
        TarnVector<ParameterNameType> inputs;
        for (const ParameterInfo& parameter : graph.graphInterface().parameters()) {
            inputs.push_back(ParameterNameType(parameter));
        }
        TarnVector<ParameterNameType> outputs;
        for (const auto& [name, parameter] : kernel.kernelInterface().parameterMap()) {
            outputs.push_back({node.id() + "::" + name, parameter.type()});
        }
        const GeneralPurposeFrontEndCompiler compiler(node.evaluateParametersFunction(), inputs, outputs);
        Diagnostics diagnostics = compiler.pIntermediate()->errorsAndWarnings();
        const SharedPtr<KernelData>& pAnalysis = compiler.pIntermediate()->pKernelData();
        if (pAnalysis && nErrors(diagnostics) == 0 && !pAnalysis->findFunction("evaluateParameters")) {
            reportError(diagnostics, {}, "function evaluateParameters is not defined");
        }
        print("node " + node.id(), diagnostics, node.evaluateParametersStartLineNumber());
    }

    /// Renumbers the problems of a text that begins at `firstLine` of the file; one of the whole text goes there.
    void print(const TarnString& part, const Diagnostics& diagnostics, int firstLine) {
        for (const ErrorWarningInfo& info : diagnostics) {
            const ErrorWarningInfo placed = info.inputStringId != 0 ? info
                                            : info.line == 0 ? ErrorWarningInfo(0, firstLine, info.message, info.type)
                                                             : adjustLineNumber(info, firstLine);
            std::cerr << printable(file_) << ": " << printable(part) << ": " << printable(placed) << '\n';
        }
        nErrors_ += nErrors(diagnostics);
    }

    std::string file_;
    SharedPtr<const FunctionLibrary> pLibraries_;
    TarnVector<EmbeddedKernel> kernels_;
    int nErrors_ = 0;
};

}  // namespace

void checkGraph(const Command& command) {
    GraphChecker(command.file, compileLibraries(command)).check();
}

}  // namespace Host
