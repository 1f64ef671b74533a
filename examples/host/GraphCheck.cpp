#include "GraphCheck.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <tuple>

#include "Printable.h"
#include "Sources.h"
#include "backend_utils/KernelData.h"
#include "common/NumberText.h"
#include "data_flow/Parameter.h"
#include "front_end/KernelFrontEndCompiler.h"
#include "general_purpose/GeneralPurposeFrontEndCompiler.h"
#include "general_purpose/GeneralPurposeIntermediate.h"
#include "graph/GraphCompiler.h"

namespace Host {

using namespace Tarn;
using namespace Tarn::DazedIdarodar;

namespace {

/// An embedded kernel, with the version that a node may ask for.
struct EmbeddedKernel {
    std::optional<int> version;
    KernelPtr pKernel;
};

template <class T>
std::optional<T> metadataValue(const Metadata& metadata, std::string_view key) {
    const T* pValue = DataFlow::valueIf<T>(findMetadata(metadata, key).get());
    return pValue ? std::optional<T>(*pValue) : std::nullopt;
}

/// What a node names a kernel by, besides its version.
using KernelName = std::tuple<TarnString, TarnString, TarnString>;

/// The connections that end at a node and those that leave it, in the order of the graph.
struct NodeConnections {
    TarnVector<const ConnectionInfo*> arriving;
    TarnVector<const ConnectionInfo*> leaving;
};

/// One walk over the connections, so that each node is then checked against its own alone.
TarnMap<TarnString, NodeConnections> connectionsByNode(const Graph& graph) {
    TarnMap<TarnString, NodeConnections> byNode;
    for (const ConnectionInfo& connection : graph.connectionVector()) {
        if (!connection.to().isImage()) byNode[connection.to().node()].arriving.push_back(&connection);
        if (!connection.from().isImage()) byNode[connection.from().node()].leaving.push_back(&connection);
    }
    return byNode;
}

/// "version 1", or "versions 1, 2 and 5", each once and in order.
TarnString versionsText(TarnVector<unsigned> versions) {
    std::ranges::sort(versions);
    versions.erase(std::ranges::unique(versions).begin(), versions.end());
    TarnString text = versions.size() == 1 ? "version " : "versions ";
    for (std::size_t i = 0; i < versions.size(); ++i) {
        if (i != 0) text += i + 1 == versions.size() ? " and " : ", ";
        text += toText(versions[i]);
    }
    return text;
}

/// The most bytes of a name that a message quotes, as the graph reader quotes a line.
constexpr std::size_t kQuotedBytes = 80;
/// What a printed line holds beside the file's name, the node's and the message: its place, as in ": (0:12345)
/// ERROR: ", and its end.
constexpr std::size_t kPlaceBytes = 24;

/// A name as a message quotes it, so that a name of any length, quoted on many lines, keeps what the check prints near
/// the size of the graph. A cut ends in "...".
TarnString bounded(const TarnString& name) {
    if (name.size() <= kQuotedBytes) return name;
    std::size_t end = kQuotedBytes - 3;
    // Not within a character of several bytes.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end) + "...";
}

class GraphChecker {
public:
    GraphChecker(std::string file, SharedPtr<const FunctionLibrary> pLibraries)
        : file_(std::move(file)), pLibraries_(std::move(pLibraries)) {}

    void check() {
        const TarnString text = readFile(file_, kGraphBound);
        unlistedBytes_ = text.size();
        const SharedPtr<Graph> pGraph = GraphCompiler(text).pGraph();
        report(pGraph->errorsAndWarnings(), file_);
        for (const KernelInfo& info : pGraph->embeddedKernelVector()) checkKernel(info);
        const TarnMap<TarnString, NodeConnections> connections = connectionsByNode(*pGraph);
        static const NodeConnections kNone;
        for (const NodeInfo& node : pGraph->nodeVector()) {
            const auto found = connections.find(node.id());
            checkNode(*pGraph, node, found == connections.end() ? kNone : found->second);
        }
        if (nErrors_ != 0) throw std::runtime_error(file_ + " has errors");
    }

private:
    void checkKernel(const KernelInfo& info) {
        const KernelFrontEndMetadataExtractor names(info.kernelString());
        KernelPtr pKernel = KernelFrontEndCompiler(info.kernelString(), pLibraries_).kernel();
        const TarnString kernel = names.name().empty() ? TarnString("the kernel") : "kernel " + bounded(names.name());
        print(kernel, pKernel->errorsAndWarnings(), info.line());
        const Metadata& metadata = names.kernelMetadata();
        const auto nameSpace = metadataValue<TarnString>(metadata, "namespace");
        const auto vendor = metadataValue<TarnString>(metadata, "vendor");
        // A kernel without them is refused for it, and no node can name it.
        if (nameSpace && vendor) {
            kernelsByName_[{names.name(), *nameSpace, *vendor}].push_back(
                {metadataValue<int>(metadata, "version"), std::move(pKernel)});
        }
    }

    /// The kernel that the node means: of its name, namespace and vendor, the one of the version that it asks for,
    /// or the first in the graph when it asks for none. Null when the graph holds no such kernel; then what versions
    /// of the name it does hold go to `pOtherVersions`.
    const EmbeddedKernel* kernelOf(const DataFlow::NodeMetaData& node, TarnVector<unsigned>* pOtherVersions) const {
        const auto named = kernelsByName_.find(KernelName{node.name, node.nameSpace, node.vendor});
        if (named == kernelsByName_.end()) return nullptr;
        for (const EmbeddedKernel& kernel : named->second) {
            const std::optional<unsigned> version = kernel.version;
            if (!node.version || version == node.version) return &kernel;
            if (version) pOtherVersions->push_back(*version);
        }
        return nullptr;
    }

    void checkNode(const Graph& graph, const NodeInfo& node, const NodeConnections& connections) {
        const TarnString part = "node " + bounded(node.id());
        TarnVector<unsigned> otherVersions;
        const EmbeddedKernel* pFound = kernelOf(node.metaData(), &otherVersions);
        if (!pFound) {
            // The host may have a kernel that the graph does not hold; but one that it holds in another version
            // is most likely the one meant.
            const TarnString unchecked = node.evaluateParametersFunction().empty()
                                             ? TarnString()
                                             : TarnString(", so evaluateParameters goes unchecked");
            if (!otherVersions.empty()) {
                warn(part, node.line(),
                     "the graph holds kernel " + bounded(node.metaData().name) + " in " + versionsText(otherVersions) +
                         ", not in version " + toText(*node.metaData().version) + unchecked);
            } else if (!unchecked.empty()) {
                warn(part, node.line(), "the graph does not hold kernel " + bounded(node.metaData().name) + unchecked);
            }
            return;
        }
        // Its own errors have been printed, and without an interface there is nothing to set.
        if (!pFound->pKernel->isValid()) return;
        // Their lines are the file's own.
        print(part, connectionMistakes(part, node, connections, pFound->pKernel->kernelInterface()), 1);
        if (!node.evaluateParametersFunction().empty()) checkEvaluateParameters(graph, node, *pFound->pKernel);
    }

    /// What the graph connects to the node, or takes from it, that its kernel lacks, and the kernel's inputs that
    /// nothing feeds. Each connection has its own line of the file, but an input that nothing feeds is a line for each
    /// node of its kernel: they are listed while what they take stays within the size of the graph, and then only
    /// counted.
    Diagnostics connectionMistakes(const TarnString& part, const NodeInfo& node, const NodeConnections& connections,
                                   const KernelInterface& kernel) {
        Diagnostics mistakes;
        const TarnString name = "kernel " + bounded(kernel.name());
        TarnSet<TarnString> fed;
        for (const ConnectionInfo* pConnection : connections.arriving) {
            const TarnString& input = pConnection->to().selection();
            fed.insert(input);
            if (!kernel.inputMap().contains(input))
                reportError(mistakes, {0, pConnection->lineNumber()},
                            "'" + bounded(input) + "' : " + name + " has no input of this name");
        }
        for (const ConnectionInfo* pConnection : connections.leaving) {
            const TarnString& output = pConnection->from().selection();
            if (!kernel.outputMap().contains(output))
                reportError(mistakes, {0, pConnection->lineNumber()},
                            "'" + bounded(output) + "' : " + name + " has no output of this name");
        }
        TarnVector<const TarnString*> unfed;
        for (const auto& [input, type] : kernel.inputMap())
            if (!fed.contains(input)) unfed.push_back(&input);
        const auto message = [&](const TarnString& input) {
            return "'" + bounded(input) + "' : input of " + name + " is not connected";
        };
        // As printed, with the file's name, the node's and the line's place.
        const std::size_t lineBytes = file_.size() + part.size() + message("").size() + kPlaceBytes;
        std::size_t bytes = 0;
        for (const TarnString* pInput : unfed) bytes += lineBytes + std::min(pInput->size(), kQuotedBytes);
        if (unfed.size() <= 1 || bytes <= unlistedBytes_) {
            unlistedBytes_ -= std::min(bytes, unlistedBytes_);
            for (const TarnString* pInput : unfed) reportError(mistakes, {0, node.line()}, message(*pInput));
        } else {
            unlistedBytes_ = 0;
            reportError(mistakes, {0, node.line()},
                        toText(unfed.size()) + " inputs of " + name + " are not connected, too many to list");
        }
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
        print("node " + bounded(node.id()), diagnostics, node.evaluateParametersStartLineNumber());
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

    void warn(const TarnString& part, int line, const TarnString& message) {
        std::cerr << printable(file_) << ": " << printable(part) << ": "
                  << printable(ErrorWarningInfo(0, line, message, Warning)) << '\n';
    }

    std::string file_;
    SharedPtr<const FunctionLibrary> pLibraries_;
    /// The graph's kernels in its order, under what nodes name them by.
    TarnMap<KernelName, TarnVector<EmbeddedKernel>> kernelsByName_;
    int nErrors_ = 0;
    /// What the inputs that nothing feeds may yet take of what the check prints.
    std::size_t unlistedBytes_ = 0;
};

}  // namespace

void checkGraph(const Command& command) {
    GraphChecker(command.file, compileLibraries(command)).check();
}

}  // namespace Host
