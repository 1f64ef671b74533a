#pragma once

#include <iosfwd>
#include <optional>

#include "platform/core/Containers.h"

namespace Tarn::DataFlow {

class InputConnector;

/// Something that receives values through input connectors.
class Node {
public:
    virtual ~Node() = default;
    virtual void inputChanged(InputConnector* pInput) = 0;
};

/// Says which kind of node is meant.
struct NodeMetaData {
    NodeMetaData(TarnString nodeName, TarnString nodeNameSpace, TarnString nodeVendor,
                 std::optional<unsigned> nodeVersion = {}, TarnString nodeDescription = {},
                 TarnString nodeClientID = {})
        : name(std::move(nodeName)),
          nameSpace(std::move(nodeNameSpace)),
          vendor(std::move(nodeVendor)),
          version(nodeVersion),
          description(std::move(nodeDescription)),
          clientID(std::move(nodeClientID)) {}

    bool operator==(const NodeMetaData&) const = default;

    TarnString name;
    TarnString nameSpace;
    TarnString vendor;
    std::optional<unsigned> version;  ///< any version will do when there is none
    TarnString description;
    TarnString clientID;
};

std::ostream& operator<<(std::ostream& out, const NodeMetaData& metaData);

}  // namespace Tarn::DataFlow
