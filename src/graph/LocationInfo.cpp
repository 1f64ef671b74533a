/*
 * Builds and reads the two forms of a connection end: an image alone, or a node with a selection.
 * Both constructors refuse empty strings, since `isImage` tells the forms apart by whether
 * `image_` is empty.
 */
#include "graph/LocationInfo.h"

#include <ostream>

#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

LocationInfo::LocationInfo(TarnString image) : image_(std::move(image)) {
    TARN_CHECK(!image_.empty(), "! image.empty()");
}

LocationInfo::LocationInfo(TarnString node, TarnString selection)
    : node_(std::move(node)), selection_(std::move(selection)) {
    TARN_CHECK(!node_.empty(), "! node.empty()");
    TARN_CHECK(!selection_.empty(), "! selection.empty()");
}

// A default-constructed location fails here, and so in the three accessors and in printing, which
// all ask this first.
bool LocationInfo::isImage() const {
    TARN_CHECK(isValid(), "isValid()");
    return !image_.empty();
}

const TarnString& LocationInfo::image() const {
    TARN_CHECK(isImage(), "isImage()");
    return image_;
}

const TarnString& LocationInfo::node() const {
    TARN_CHECK(!isImage(), "! isImage()");
    return node_;
}

const TarnString& LocationInfo::selection() const {
    TARN_CHECK(!isImage(), "! isImage()");
    return selection_;
}

std::ostream& operator<<(std::ostream& out, const LocationInfo& location) {
    if (location.isImage()) return out << location.image();
    return out << location.node() << "::" << location.selection();
}

}  // namespace Tarn::DazedIdarodar
