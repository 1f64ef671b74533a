#pragma once

#include <exception>
#include <optional>

#include "glue/IxoGlue.h"
#include "graph/Graph.h"

namespace Tarn::DazedIdarodar {

/// The elements of a graph description belong to a namespace whose name begins so.
inline constexpr std::string_view kGraphNamespace = "http://ns.tarn.example/VornikGraph";

/// Fills a `Graph` from the events of one expat parse, all in its constructor.
class GraphParser {
public:
    explicit GraphParser(const TarnString& text);

    SharedPtr<Graph> pGraph() const { return pGraph_; }

private:
    class Attributes;
    struct Element;
    struct ConnectionEnd;
    enum ImageType { INPUT_IMAGE, OUTPUT_IMAGE };

    void parse(std::string_view text);
    template <auto handler, class... Arguments>
    static void callback(void* pUserData, Arguments... arguments) noexcept;
    void startElementHandler(const char* name, const char** pAttributes);
    void endElementHandler(const char* name);
    void characterDataHandler(const char* pText, int length);
    static const Element* findElement(std::string_view name);
    bool isDirectlyInside(std::string_view parent) const;

    // The interface.
    void startGraphHandler(const Attributes& attributes);
    void endGraphHandler();
    void startParameterHandler(const Attributes& attributes);
    template <ImageType imageType>
    void startImageHandler(const Attributes& attributes);
    std::optional<ParameterNameType> readDeclaration(const Attributes& attributes);
    void startMetadataHandler(const Attributes& attributes);
    DataFlow::ParameterPtr getParameter(const TarnString& name, std::string_view typeText, std::string_view valueText);
    void checkParameterMetadata(const ParameterInfo& parameter, const DataFlow::ParameterPtr& pMetadata);

    // Kernels and nodes.
    void startText(const Attributes&);
    void endEmbeddedKernelHandler();
    void startNodeHandler(const Attributes& attributes);
    void endNodeHandler();
    bool isValidName(std::string_view name);
    DataFlow::NodeMetaData getNodeMetaData(const Attributes& attributes);
    void startEvaluateParametersHandler(const Attributes& attributes);
    void endEvaluateParametersHandler();

    // Connections.
    void startConnectHandler(const Attributes& attributes);
    LocationInfo parseLocation(const Attributes& attributes, const ConnectionEnd& end);
    void checkConnection(const LocationInfo& from, const LocationInfo& to);
    void checkImageConnections();
    void checkCycles();

    /// The attribute's value; null, with the complaint reported, when there is none.
    const char* require(const Attributes& attributes, std::string_view name, std::string_view complaint);
    /// Reports at the line that is being read.
    void error(std::string_view message, std::string_view detail = {});
    void errorAt(int line, std::string_view message, std::string_view detail);
    void errorWithoutLine(TarnString message);
    int currentLine() const;

    IxoInitializer ixo_;
    SharedPtr<Graph> pGraph_ = makeShared<Graph>();
    GraphInterface& interface_ = pGraph_->interface_;
    /// What a handler threw, held until expat has returned.
    std::exception_ptr pFailure_;

    /// The open elements of our namespace, outermost first.
    TarnVector<TarnString> elementStack_;
    TarnString characterData_;
    int textStartLine_ = 1;
    bool bCaptureTextLine_ = false;
    std::optional<NodeInfo> currentNode_;

    TarnMap<TarnString, ImageType> images_;
    /// Of the nodes whose end tag has been read.
    TarnSet<TarnString> nodeIds_;
    TarnSet<std::pair<LocationInfo, LocationInfo>> connections_;
    /// The inputs of nodes that a connection feeds.
    TarnSet<LocationInfo> fedInputs_;
    TarnSet<TarnString> connectedInputImages_;
    TarnSet<TarnString> connectedOutputImages_;
    /// The one node that may feed output images.
    TarnString outputNode_;
};

}  // namespace Tarn::DazedIdarodar
