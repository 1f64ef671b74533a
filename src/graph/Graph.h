#pragma once

#include "common/ErrorWarningInfo.h"
#include "graph/LocationInfo.h"
#include "kernel/KernelInterface.h"
#include "platform/data_flow/Node.h"

// What a graph description says, as plain values from which a host builds its own network of kernels.
// Every list is in document order, and every line is one of the XML text.

namespace Tarn::DazedIdarodar {

class ConnectionInfo {
public:
    ConnectionInfo(LocationInfo from, LocationInfo to, int lineNumber)
        : from_(std::move(from)), to_(std::move(to)), lineNumber_(lineNumber) {}

    const LocationInfo& from() const { return from_; }
    const LocationInfo& to() const { return to_; }
    int lineNumber() const { return lineNumber_; }

private:
    LocationInfo from_;
    LocationInfo to_;
    int lineNumber_;
};

struct ImageInfo {
    ImageInfo(TarnString imageName, int nChannels) : name(std::move(imageName)), channels(nChannels) {}

    TarnString name;
    int channels;
};

/// The source of an embedded kernel, not yet compiled.
class KernelInfo {
public:
    KernelInfo(TarnString kernelString, int line) : kernelString_(std::move(kernelString)), line_(line) {}

    const TarnString& kernelString() const { return kernelString_; }
    /// Where the source begins.
    int line() const { return line_; }

private:
    TarnString kernelString_;
    int line_;
};

/// One use of the kernel that the metadata names.
class NodeInfo {
public:
    NodeInfo(TarnString id, DataFlow::NodeMetaData metaData, int line)
        : id_(std::move(id)), metaData_(std::move(metaData)), line_(line) {}

    const TarnString& id() const { return id_; }
    /// The source of the function that sets the kernel's parameters from the graph's; empty when there is none.
    const TarnString& evaluateParametersFunction() const { return evaluateParametersFunction_; }
    int evaluateParametersStartLineNumber() const { return evaluateParametersStartLineNumber_; }
    const DataFlow::NodeMetaData& metaData() const { return metaData_; }
    int line() const { return line_; }

private:
    friend class GraphParser;

    TarnString id_;
    TarnString evaluateParametersFunction_;
    int evaluateParametersStartLineNumber_ = 1;
    DataFlow::NodeMetaData metaData_;
    int line_;
};

/// A graph as seen from outside.
class GraphInterface {
public:
    const TarnString& name() const { return name_; }
    const TarnVector<ParameterInfo>& parameters() const { return parameters_; }
    const TarnVector<ImageInfo>& inputImages() const { return inputImages_; }
    const TarnVector<ImageInfo>& outputImages() const { return outputImages_; }
    const Metadata& graphMetadata() const { return graphMetadata_; }
    /// The names of the input images.
    const TarnVector<TarnString>& orderedImageParameters() const { return orderedImageParameters_; }
    const TarnVector<TarnString>& orderedParameters() const { return orderedParameters_; }

private:
    friend class GraphParser;

    TarnString name_;
    TarnVector<ParameterInfo> parameters_;
    TarnVector<ImageInfo> inputImages_;
    TarnVector<ImageInfo> outputImages_;
    Metadata graphMetadata_;
    TarnVector<TarnString> orderedImageParameters_;
    TarnVector<TarnString> orderedParameters_;
};

class Graph {
public:
    const Diagnostics& errorsAndWarnings() const { return errorsAndWarnings_; }
    bool isValid() const { return nErrors(errorsAndWarnings_) == 0; }

    // Only a valid graph answers these four.
    const GraphInterface& graphInterface() const;
    const TarnVector<KernelInfo>& embeddedKernelVector() const;
    const TarnVector<NodeInfo>& nodeVector() const;
    const TarnVector<ConnectionInfo>& connectionVector() const;

    void setEmbeddedKernelVector(const TarnVector<KernelInfo>& kernels) { embeddedKernels_ = kernels; }
    void setNodeVector(const TarnVector<NodeInfo>& nodes) { nodes_ = nodes; }
    void setConnectionVector(const TarnVector<ConnectionInfo>& connections) { connections_ = connections; }

private:
    friend class GraphParser;

    const Graph& valid() const;

    GraphInterface interface_;
    TarnVector<KernelInfo> embeddedKernels_;
    TarnVector<NodeInfo> nodes_;
    TarnVector<ConnectionInfo> connections_;
    Diagnostics errorsAndWarnings_;
};

std::ostream& operator<<(std::ostream& out, const ConnectionInfo& connection);
std::ostream& operator<<(std::ostream& out, const KernelInfo& kernel);
std::ostream& operator<<(std::ostream& out, const NodeInfo& node);
std::ostream& operator<<(std::ostream& out, const Graph& graph);

}  // namespace Tarn::DazedIdarodar
