#pragma once

#include <iosfwd>

#include "platform/core/Containers.h"

namespace Tarn::DazedIdarodar {

/// One end of a connection: an image of the graph, or a named input or output of a node.
class LocationInfo {
public:
    /// Nowhere: not valid.
    LocationInfo() = default;
    explicit LocationInfo(TarnString image);
    LocationInfo(TarnString node, TarnString selection);

    bool isValid() const { return !image_.empty() || !node_.empty(); }
    bool isImage() const;

    const TarnString& image() const;
    const TarnString& node() const;
    /// The node's input or output.
    const TarnString& selection() const;

    auto operator<=>(const LocationInfo&) const = default;

private:
    TarnString image_;
    TarnString node_;
    TarnString selection_;
};

std::ostream& operator<<(std::ostream& out, const LocationInfo& location);

}  // namespace Tarn::DazedIdarodar
