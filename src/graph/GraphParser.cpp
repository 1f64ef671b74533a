/*
 * Turns the XML text of a graph into a Graph in one pass, driven by expat's events from within the
 * constructor. Tags in the graph namespace go on a stack and are looked up in a table of handlers,
 * which fill the interface, kernels, nodes and connections; text gathers in one buffer until a
 * closing handler takes it. Connections are checked as they are read, so what they name must be
 * declared before them, while cycles and unconnected images wait for the graph's closing tag.
 * Mistakes in the description become diagnostics, and exceptions are held until expat has
 * returned.
 */
#include "graph/GraphParser.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <limits>
#include <optional>

#include "Library.h"
#include "common/NumberText.h"
#include "common/TypeConverter.h"
#include "front_end/RequiredMetadata.h"
#include "graph/ValueText.h"
#include "parser/preprocessor/Spelling.h"
#include "platform/os/FloatingPointMode.h"
#include "utils/ParameterCreate.h"

namespace Tarn::DazedIdarodar {

namespace {

// Cuts at the last colon, because a namespace may hold colons of its own: "a:b:node" gives "node".
// A name without a colon comes back whole.
std::string_view stripNamespace(std::string_view name) {
    const std::size_t separator = name.rfind(':');
    return separator == name.npos ? name : name.substr(separator + 1);
}

/// The text from where the reader stopped to the end of its line, but of a few dozen bytes at most: a graph written on
/// one line, or a file of something else, would be quoted whole. A character is not cut in two, and a cut ends in
/// "...".
TarnString contextAt(std::string_view text, XML_Index index) {
    constexpr std::size_t kMostBytes = 80;
    // A negative index means that expat has no position to give. An index equal to the size is the
    // end of the text and gives an empty context.
    if (index < 0 || index > std::ssize(text)) return {};
    text.remove_prefix(index);
    text = text.substr(0, text.find('\n'));
    if (text.size() <= kMostBytes) return TarnString(text);
    // If byte 80 continues a character, the cut moves back to the byte that starts it: a character
    // at bytes 79 to 81 puts the cut at 79. Three steps are enough, since a UTF-8 character has
    // four bytes at most, and the limit also holds for malformed text.
    std::size_t end = kMostBytes;
    const auto continues = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    while (end > kMostBytes - 3 && continues(end)) --end;
    return TarnString(text.substr(0, end)) + "...";
}

bool isValueType(const Type& type) {
    return type.isScalar() || type.isVector() || type.isMatrix();
}

// Relies on the image types standing in the enumeration in order of channel count: IMAGE1 gives 1
// and the third type after it gives 4. The argument must be an image type.
int imageChannelCount(const Type& image) {
    return image.basicType() - Type::IMAGE1 + 1;
}

/// The whole number that the text is, with blanks around it; none where it is anything else, or more than a node's
/// record holds.
std::optional<unsigned> versionOf(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Text of nothing but spaces becomes an empty view, which is refused below.
    text = first == text.npos ? std::string_view() : text.substr(first, text.find_last_not_of(' ') + 1 - first);
    // from_chars() takes no plus sign, so one is removed here: " +7 " gives 7, while "-7" gives
    // none.
    if (text.starts_with('+')) text.remove_prefix(1);
    unsigned version = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), version);
    // The number must reach the end of the text, or "1.5" would pass as 1. A number too large for
    // unsigned arrives here as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return version;
}

const TarnString& imageOrNode(const LocationInfo& location) {
    return location.isImage() ? location.image() : location.node();
}

// An absent attribute counts as empty text, because a string must not be built from a null
// pointer.
const char* orEmpty(const char* text) {
    return text ? text : "";
}

}  // namespace

/// A view of expat's list: name, value, name, value, null.
class GraphParser::Attributes {
public:
    // The list is not copied and belongs to expat, which keeps it for the length of the start-tag
    // callback, so this view must not be stored.
    explicit Attributes(const char** pList) : pList_(pList) {}

    /// Null when the tag has no such attribute.
    const char* operator[](std::string_view name) const {
        // Goes by pairs, so a value that equals the wanted name is not taken for an attribute.
        for (const char** pAttribute = pList_; *pAttribute; pAttribute += 2)
            if (pAttribute[0] == name) return pAttribute[1];
        return nullptr;
    }

private:
    const char** pList_;
};

// A row of the dispatch table. `start` is called without a test and must be set; `end` stays null
// for an element that is finished once its attributes are read.
struct GraphParser::Element {
    std::string_view name;
    void (GraphParser::*start)(const Attributes&);
    void (GraphParser::*end)() = nullptr;
};

/// The attributes that place one end of a connection, and the images that it may name.
struct GraphParser::ConnectionEnd {
    std::string_view image;
    std::string_view node;
    std::string_view selection;
    // A connection may leave from an input image and arrive at an output image, so each end
    // accepts one of the two kinds.
    ImageType imageType;
};

// The closing checks run even when the XML broke off, so a graph can carry an XML error together
// with complaints about what was not reached.
GraphParser::GraphParser(const TarnString& text) {
    // Lives until the constructor returns, and so covers the reading of the metadata's numbers in
    // parse().
    const OS::TextFloatingPointMode floatingPointMode;
    // The XML reader is reached through the interfaces that the library binds, so without them there is no parser.
    TARN_CHECK(Library::isInitialized(), kLibraryNotInitialized);
    TARN_CHECK(ixo_.pParser(), "ixoInitializer.pParser()");
    parse(text);
    checkRequiredKernelMetadata(interface_.graphMetadata_, pGraph_->errorsAndWarnings_);
    // Counts the declarations that were accepted. None and two are both errors, and neither has
    // one line to point at.
    if (interface_.outputImages_.size() != 1) errorWithoutLine("Graph must have exactly one output image");
}

// ---- Events

/// Expat is given no handler for external entities, and so fetches none.
void GraphParser::parse(std::string_view text) {
    // Expat takes the length as an int, so a longer text would not survive the cast below.
    if (text.size() > INT_MAX) return errorWithoutLine("Graph description is too long");

    const Ixo::ExpatInterface& expat = ixo_.expat();
    const XML_Parser pParser = ixo_.pParser();
    // The callbacks are plain functions to expat, and this pointer is how they find the parser
    // again.
    expat.SetUserData(pParser, this);
    expat.SetBase(pParser, "basicXML");
    // The argument types of callback() are deduced from the function types that expat expects, so
    // each handler's parameters must fit those.
    expat.SetElementHandler(pParser, callback<&GraphParser::startElementHandler>,
                            callback<&GraphParser::endElementHandler>);
    expat.SetCharacterDataHandler(pParser, callback<&GraphParser::characterDataHandler>);

    // XML_TRUE marks this as the last piece of text, so an element left open is an error and not a
    // wait for more.
    const XML_Status status = expat.Parse(pParser, text.data(), static_cast<int>(text.size()), XML_TRUE);
    // With expat off the call stack the stored exception can go on to the caller. It comes before
    // the status, since the graph is incomplete whatever expat reports.
    if (pFailure_) std::rethrow_exception(pFailure_);
    if (status == XML_STATUS_OK) return;
    // Diagnostics from before the break stay in the list; this one follows them and quotes the
    // text where reading stopped.
    error(orEmpty(expat.ErrorString(expat.GetErrorCode(pParser))), contextAt(text, expat.GetCurrentByteIndex(pParser)));
}

/// Expat is C: not even a lack of memory may unwind through it.
template <auto handler, class... Arguments>
void GraphParser::callback(void* pUserData, Arguments... arguments) noexcept {
    GraphParser& parser = *static_cast<GraphParser*>(pUserData);
    try {
        // Expat reads on after a handler has failed. Dropping the later events keeps the first
        // exception and spares the handlers a half-updated state.
        if (!parser.pFailure_) (parser.*handler)(arguments...);
    } catch (...) {
        parser.pFailure_ = std::current_exception();
    }
}

// Gives null for an unknown name, which the start handler reports and the end handler passes over.
const GraphParser::Element* GraphParser::findElement(std::string_view name) {
    static constexpr Element kElements[] = {
        {"graph", &GraphParser::startGraphHandler, &GraphParser::endGraphHandler},
        {"parameter", &GraphParser::startParameterHandler},
        {"inputImage", &GraphParser::startImageHandler<INPUT_IMAGE>},
        {"outputImage", &GraphParser::startImageHandler<OUTPUT_IMAGE>},
        {"metadata", &GraphParser::startMetadataHandler},
        {"kernel", &GraphParser::startText, &GraphParser::endEmbeddedKernelHandler},
        {"node", &GraphParser::startNodeHandler, &GraphParser::endNodeHandler},
        {"evaluateParameters", &GraphParser::startEvaluateParametersHandler,
         &GraphParser::endEvaluateParametersHandler},
        {"connect", &GraphParser::startConnectHandler},
    };
    const Element* pElement = std::ranges::find(kElements, name, &Element::name);
    return pElement == std::end(kElements) ? nullptr : pElement;
}

void GraphParser::startElementHandler(const char* name, const char** pAttributes) {
    const std::string_view localName = stripNamespace(name);
    // Tags of other namespaces are ignored without being pushed. A graph among them is reported,
    // as its contents would otherwise go unread with no hint of the cause.
    if (!std::string_view(name).starts_with(kGraphNamespace)) {
        if (localName == "graph") error("The graph must be in the Vornik namespace", localName);
        return;
    }
    // Pushed before the lookup, so that the end tag of an unknown element has something to pop,
    // and so that a start handler finds its parent just below the top.
    elementStack_.emplace_back(localName);
    const Element* pElement = findElement(localName);
    if (!pElement) return error("Element not recognized", localName);
    (this->*pElement->start)(Attributes(pAttributes));
}

void GraphParser::endElementHandler(const char* name) {
    // The same test as at the start tag keeps pushes and pops in pairs, so back() is the element
    // being closed.
    if (!std::string_view(name).starts_with(kGraphNamespace)) return;
    const Element* pElement = findElement(elementStack_.back());
    if (pElement && pElement->end) (this->*pElement->end)();
    elementStack_.pop_back();
}

void GraphParser::characterDataHandler(const char* pText, int length) {
    // Expat may deliver one text in several pieces; the first one sets the line, and the flag is
    // cleared in the same step.
    if (std::exchange(bCaptureTextLine_, false)) textStartLine_ = currentLine();
    // Text is gathered wherever it stands, even the blanks between tags. startText() empties the
    // buffer when an element begins whose text counts.
    characterData_.append(pText, length);
}

bool GraphParser::isDirectlyInside(std::string_view parent) const {
    // The element being handled is on top and its parent second, so a stack of one has no parent
    // to compare.
    return elementStack_.size() >= 2 && elementStack_.end()[-2] == parent;
}

// ---- The interface

void GraphParser::startGraphHandler(const Attributes& attributes) {
    if (const char* name = require(attributes, "name", "graph must have a name")) interface_.name_ = name;
}

// Both checks need the full set of connections. When the XML breaks off before this tag, they do
// not run.
void GraphParser::endGraphHandler() {
    checkCycles();
    checkImageConnections();
}

// Serves parameters and images alike. The name is asked for once the type is there, so a tag that
// lacks both draws one message. An empty result means that the reason has been reported.
std::optional<ParameterNameType> GraphParser::readDeclaration(const Attributes& attributes) {
    const char* typeText = require(attributes, "type", "parameter must have a type");
    const char* name = typeText ? require(attributes, "name", "parameter must have a name") : nullptr;
    if (!name) return std::nullopt;
    if (Type type; parseTypeName(typeText, type)) return ParameterNameType{name, type};
    error("type is invalid", typeText);
    return std::nullopt;
}

void GraphParser::startParameterHandler(const Attributes& attributes) {
    const auto parameter = readDeclaration(attributes);
    if (!parameter) return;
    // The metadata starts out empty, as the tags that supply it are nested in this one and are
    // read later.
    interface_.parameters_.emplace_back(parameter->name, parameter->type, Metadata());
    interface_.orderedParameters_.push_back(parameter->name);
}

template <GraphParser::ImageType imageType>
void GraphParser::startImageHandler(const Attributes& attributes) {
    const auto image = readDeclaration(attributes);
    if (!image) return;
    const auto& [name, type] = *image;
    if (!type.isImage()) return error("type is invalid", attributes["type"]);
    // Input and output images share one map, so an input and an output of the same name clash too.
    if (!images_.emplace(name, imageType).second) return error("graph already has an image of this name", name);

    if constexpr (imageType == INPUT_IMAGE) {
        interface_.inputImages_.emplace_back(name, imageChannelCount(type));
        interface_.orderedImageParameters_.push_back(name);
    } else {
        interface_.outputImages_.emplace_back(name, imageChannelCount(type));
    }
}

void GraphParser::startMetadataHandler(const Attributes& attributes) {
    const bool bInGraph = isDirectlyInside("graph");
    if (!bInGraph && !isDirectlyInside("parameter")) return error("metadata must be inside a parameter or graph");
    const char* value = require(attributes, "value", "metadata must have a value");
    const char* name = value ? require(attributes, "name", "metadata must have a name") : nullptr;
    if (!name) return;

    const char* typeText = attributes["type"];
    // Without a type the value is kept as a string, just as it is written.
    const DataFlow::ParameterPtr pMetadata =
        typeText ? getParameter(name, typeText, value) : DataFlow::Parameter<TarnString>::create(value, name);
    if (!pMetadata) return;

    if (bInGraph) {
        interface_.graphMetadata_.emplace_back(pMetadata);
    } else if (!interface_.parameters_.empty()) {
        ParameterInfo& parameter = interface_.parameters_.back();
        // This only reports: a mismatched entry is still added, to a graph that the error has made
        // invalid.
        checkParameterMetadata(parameter, pMetadata);
        parameter.addMetadata(ParserMetadataEntry(pMetadata));
    }
}

// The component type picks a list parser, and the number of values is then held against the type.
// When either step fails the error is reported and null is returned.
DataFlow::ParameterPtr GraphParser::getParameter(const TarnString& name, std::string_view typeText,
                                                 std::string_view valueText) {
    const auto refuse = [this](std::string_view message, std::string_view detail) {
        error(message, detail);
        return DataFlow::ParameterPtr();
    };
    Type type;
    if (!parseTypeName(typeText, type) || !isValueType(type)) return refuse("type is invalid", typeText);

    // Common to the three component types. For a type of three components, a single 2 becomes 2,
    // 2, 2; three values stay as they are; two values, or none, are refused.
    const auto build = [&]<class T>(std::optional<TarnVector<T>> values, auto construct) {
        if (!values) return refuse("incorrect values", valueText);
        // One value fills every component, a matrix's too.
        if (values->size() == 1) values->resize(type.nElements(), T(values->front()));
        if (std::ssize(*values) != type.nElements()) return refuse("incorrect number of values", valueText);
        return construct(*values, name);
    };
    switch (type.componentType()) {
        case Type::BOOL: return build(parseBoolList(valueText), ParameterCreate::constructBool);
        case Type::INT: return build(parseIntList(valueText), ParameterCreate::constructInt);
        default:
            // Four floats may be a vector or a 2 by 2 matrix, so the type is passed along with the
            // values.
            return build(parseFloatList(valueText), [&](const TarnVector<float>& values, const TarnString& key) {
                return ParameterCreate::constructFloat(values, key, type);
            });
    }
}

void GraphParser::checkParameterMetadata(const ParameterInfo& parameter, const DataFlow::ParameterPtr& pMetadata) {
    const TarnString& key = pMetadata->name();
    // These three are values of the parameter itself and must share its type; metadata under other
    // keys may have a type of its own.
    if (key != "minValue" && key != "maxValue" && key != "defaultValue") return;
    // The first test keeps typesMatch() to scalars, vectors and matrices. On a parameter of
    // another type, such as an image, these keys are a mismatch in themselves.
    if (!isValueType(parameter.type()) || !TypeConverter::typesMatch(parameter.type(), pMetadata))
        error("type of metadata does not match type of parameter", key);
}

// ---- Kernels and nodes

void GraphParser::startText(const Attributes&) {
    // An element with no text at all begins at its tag.
    textStartLine_ = currentLine();
    bCaptureTextLine_ = true;
    characterData_.clear();
}

void GraphParser::endEmbeddedKernelHandler() {
    // The source is taken with its leading blanks and line breaks, so that lines counted within it
    // agree with the recorded start line.
    pGraph_->embeddedKernels_.emplace_back(std::exchange(characterData_, {}), textStartLine_);
}

// A bad id or name opens no node, which is why the end handlers test currentNode_ before they use
// it.
void GraphParser::startNodeHandler(const Attributes& attributes) {
    const char* id = require(attributes, "id", "node must have an id");
    if (!id || !isValidName(id)) return;
    // A missing name passes here, since getNodeMetaData() reports it.
    if (const char* name = attributes["name"]; name && !isValidName(name)) return error("invalid IDENTIFIER", name);
    if (currentNode_) return error("node must not be inside a node", id);
    // A repeated id is reported but the node is still opened, so the rest of it is checked as
    // well.
    if (nodeIds_.contains(id)) error("no duplicate node ids allowed in graph", id);
    currentNode_.emplace(id, getNodeMetaData(attributes), currentLine());
}

void GraphParser::endNodeHandler() {
    if (!currentNode_) return;
    // A connection finds the id from here on, so it has to follow the node's closing tag. The id
    // is copied before the move below takes it out of the record.
    nodeIds_.insert(currentNode_->id());
    pGraph_->nodes_.push_back(std::move(*currentNode_));
    currentNode_.reset();
}

bool GraphParser::isValidName(std::string_view name) {
    // Emptiness is tested first, as front() needs a character. By the rules in the messages
    // "_blur2" passes, while "2blur" fails here and "blur-2" fails below.
    if (name.empty() || !isNameStart(name.front())) {
        error("node id can only start with letters, or underscores", name);
        return false;
    }
    if (!std::ranges::all_of(name, isNameCharacter)) {
        error("only letters, numbers, and underscores are allowed in node id", name);
        return false;
    }
    return true;
}

// Each of the three required attributes is reported on its own when missing, and a record is
// returned regardless, with empty text in the gap.
DataFlow::NodeMetaData GraphParser::getNodeMetaData(const Attributes& attributes) {
    const char* name = orEmpty(require(attributes, "name", "node must have a name"));
    const char* nameSpace = orEmpty(require(attributes, "namespace", "node must have a namespace"));
    const char* vendor = orEmpty(require(attributes, "vendor", "node must have a vendor"));
    const char* versionText = attributes["version"];
    // Without a version the description and the client ID are not read.
    if (!versionText) return {name, nameSpace, vendor};
    const std::optional<unsigned> version = versionOf(versionText);
    if (!version)
        error("node version must be a whole number from 0 to " + toText(std::numeric_limits<unsigned>::max()),
              versionText);
    // A refused version leaves 0 in the record of a graph that is by then invalid.
    return {name,
            nameSpace,
            vendor,
            version.value_or(0),
            orEmpty(attributes["description"]),
            orEmpty(attributes["clientID"])};
}

void GraphParser::startEvaluateParametersHandler(const Attributes& attributes) {
    if (!isDirectlyInside("node")) return error("evaluateParameters must be inside a node");
    startText(attributes);
}

void GraphParser::endEvaluateParametersHandler() {
    // The buffer is emptied even when no node is there to take the text.
    TarnString function = std::exchange(characterData_, {});
    if (!currentNode_) return;
    // Expat hands on line ends as newlines, so a carriage return needs no mention here.
    if (function.find_first_not_of(" \n") == function.npos)
        error("evaluateParameters function is blank", "evaluateParameters");
    currentNode_->evaluateParametersFunction_ = std::move(function);
    currentNode_->evaluateParametersStartLineNumber_ = textStartLine_;
}

// ---- Connections

void GraphParser::startConnectHandler(const Attributes& attributes) {
    // Both ends are read before either is judged, so one tag can report faults at both.
    const LocationInfo from = parseLocation(attributes, {"fromImage", "fromNode", "fromOutput", INPUT_IMAGE});
    const LocationInfo to = parseLocation(attributes, {"toImage", "toNode", "toInput", OUTPUT_IMAGE});
    if (!from.isValid() || !to.isValid()) return;
    checkConnection(from, to);
    // Recorded whatever checkConnection() found, so checkCycles() follows refused connections
    // between nodes too.
    pGraph_->connections_.emplace_back(from, to, currentLine());
}

/// A location that names something unknown is still made, so that the rest of the connection is checked.
LocationInfo GraphParser::parseLocation(const Attributes& attributes, const ConnectionEnd& end) {
    const auto missing = [this](std::string_view attribute) {
        error("missing attribute in connect", attribute);
        return LocationInfo();
    };
    // The image attribute takes precedence: when it is present the node attributes are not looked
    // at.
    if (const char* image = attributes[end.image]) {
        const auto declared = images_.find(image);
        // An output image named as a source, or an input image as a target, counts as not found.
        if (declared == images_.end() || declared->second != end.imageType) error("Image not found", image);
        return *image ? LocationInfo(image) : missing(end.image);
    }

    const char* node = attributes[end.node];
    const char* selection = attributes[end.selection];
    if (!node) return missing(end.node);
    if (!selection) return missing(end.selection);
    if (!nodeIds_.contains(node)) error("Node not found", node);
    // An attribute that is present but empty is treated as missing.
    if (!*node) return missing(end.node);
    return *selection ? LocationInfo(node, selection) : missing(end.selection);
}

// A connection into an output image, or from a node to itself, is finished in its own branch. What
// remains leads into a node's input and goes on to the last test, which allows one source for each
// input.
void GraphParser::checkConnection(const LocationInfo& from, const LocationInfo& to) {
    if (from.isImage() && to.isImage()) {
        // The images are connected, only not in a way that is allowed: they are not reported as unconnected too.
        connectedInputImages_.insert(from.image());
        connectedOutputImages_.insert(to.image());
        return error("connection is not supported in version 1.0", from.image() + "->" + to.image());
    }
    const bool bDuplicate = !connections_.emplace(from, to).second;
    if (bDuplicate)
        error("no duplicate connections allowed in graph", "from " + imageOrNode(from) + " to " + imageOrNode(to));

    if (from.isImage()) {
        connectedInputImages_.insert(from.image());
    } else if (to.isImage()) {
        connectedOutputImages_.insert(to.image());
        // An empty name means that no node has led to an output image yet, as parseLocation()
        // makes no location with an empty node. Two outputs of one node may lead to images, but a
        // second node may not.
        if (outputNode_.empty()) outputNode_ = from.node();
        if (outputNode_ != from.node()) error("multiple output nodes are not allowed in graph", from.node());
        return;
    } else if (from.node() == to.node()) {
        error("no self-loop allowed in graph", from.node());
        return;
    }
    // A connection given twice feeds its input twice as well, which its own report says.
    if (!fedInputs_.insert(to).second && !bDuplicate)
        error("multiple connections to one input are not allowed in graph", to.node() + "::" + to.selection());
}

// Compares the accepted declarations by name with the sets that checkConnection() filled, so it
// must follow the last connection.
void GraphParser::checkImageConnections() {
    const auto check = [this](const TarnVector<ImageInfo>& images, const TarnSet<TarnString>& connected) {
        for (const ImageInfo& image : images)
            if (!connected.contains(image.name)) errorWithoutLine("image '" + image.name + "' is not connected");
    };
    check(interface_.inputImages_, connectedInputImages_);
    check(interface_.outputImages_, connectedOutputImages_);
}

/// Follows the connections between nodes, from each node in the order of the text, and reports a cycle where one
/// leads back to a node on the path being followed, by the nodes from that one round to it again. A cycle that shares a
/// node with one found before is not named again, so that neither the time nor the text grows faster than the graph.
void GraphParser::checkCycles() {
    // Ids become indices from 0 up, so the walk can keep its state in plain vectors. Declared
    // nodes are entered first, which makes the walk begin from them in document order.
    TarnMap<TarnString, int> indices;
    TarnVector<TarnString> ids;
    TarnVector<TarnVector<const ConnectionInfo*>> leaving;
    // `ids` and `leaving` grow together, so one index serves both.
    const auto indexOf = [&](const TarnString& id) {
        const auto [place, bNew] = indices.emplace(id, static_cast<int>(ids.size()));
        if (bNew) {
            ids.push_back(id);
            leaving.emplace_back();
        }
        return place->second;
    };
    for (const NodeInfo& node : pGraph_->nodes_) indexOf(node.id());
    for (const ConnectionInfo& connection : pGraph_->connections_) {
        const LocationInfo &from = connection.from(), &to = connection.to();
        // Images are not part of the walk, and a connection from a node to itself has been
        // reported by checkConnection().
        if (from.isImage() || to.isImage() || from.node() == to.node()) continue;
        const int source = indexOf(from.node());
        // Called for its effect: a target that was not declared needs an index too, or at() would
        // throw below. This may also move the contents of `leaving`, so the source is held as an
        // index and not as a reference.
        indexOf(to.node());
        leaving[source].push_back(&connection);
    }

    // ON_PATH marks the nodes between the root and the current one. A DONE node has had its
    // connections followed, so it cannot lead back to the present path and is not entered again.
    enum State : char { UNSEEN, ON_PATH, DONE };
    TarnVector<State> states(ids.size(), UNSEEN);
    // Holds char because exchange() needs a true reference, which a vector of bool does not give.
    TarnVector<char> named(ids.size(), false);
    // A node on the path and the position of the connection to follow next from it. Keeping the
    // path in a vector rather than in recursive calls lets a long chain of nodes pass without deep
    // use of the stack.
    struct Step {
        int node;
        std::size_t next;
    };
    TarnVector<Step> path;
    const auto reportCycle = [&](int first, int line) {
        // The path ends in the cycle, which runs from its node `first` to the path's last.
        auto entry = path.end();
        // Goes back from the end of the path, marking nodes on the way, and gives up at one that
        // an earlier report has marked. It cannot run past the front, because `first` is on the
        // path.
        do {
            --entry;
            if (std::exchange(named[entry->node], true)) return;
        } while (entry->node != first);
        TarnString nodes;
        // With a -> b, b -> c and c -> b the path is a, b, c when b is met again. The walk back
        // stops at b, and the text is "b -> c -> b"; a is left out, as it only leads there.
        for (; entry != path.end(); ++entry) nodes += ids[entry->node] + " -> ";
        errorAt(line, "no cycle allowed in graph", nodes + ids[first]);
    };
    for (int root = 0; root < std::ssize(ids); ++root) {
        // Nodes reached from an earlier root are finished already. The other roots are needed
        // because parts of the graph may not be connected.
        if (states[root] != UNSEEN) continue;
        states[root] = ON_PATH;
        path.push_back({root, 0});
        while (!path.empty()) {
            // These are copies, since push_back() below may move the path's storage.
            const auto [node, next] = path.back();
            if (next == leaving[node].size()) {
                states[node] = DONE;
                path.pop_back();
                continue;
            }
            // Advanced before the target is entered, so that this node goes on with its next
            // connection when it is on top again.
            ++path.back().next;
            const ConnectionInfo& connection = *leaving[node][next];
            const int target = indices.at(connection.to().node());
            // The line reported is that of the connection that closes the cycle.
            if (states[target] == ON_PATH) reportCycle(target, connection.lineNumber());
            if (states[target] != UNSEEN) continue;
            states[target] = ON_PATH;
            path.push_back({target, 0});
        }
    }
}

// ---- Diagnostics

const char* GraphParser::require(const Attributes& attributes, std::string_view name, std::string_view complaint) {
    const char* value = attributes[name];
    if (!value) error(complaint);
    return value;
}

void GraphParser::error(std::string_view message, std::string_view detail) {
    errorAt(currentLine(), message, detail);
}

void GraphParser::errorAt(int line, std::string_view message, std::string_view detail) {
    // An unknown node a reads "'a' : Node not found".
    reportError(pGraph_->errorsAndWarnings_, {0, line}, TarnString("'").append(detail).append("' : ").append(message));
}

// For faults of the graph as a whole, which have no single line to show.
void GraphParser::errorWithoutLine(TarnString message) {
    reportError(pGraph_->errorsAndWarnings_, {}, std::move(message));
}

// The line follows expat's position, so it fits the element at hand only while its event is being
// handled; errorAt() serves when the line was noted earlier.
int GraphParser::currentLine() const {
    return static_cast<int>(ixo_.expat().GetCurrentLineNumber(ixo_.pParser()));
}

}  // namespace Tarn::DazedIdarodar
