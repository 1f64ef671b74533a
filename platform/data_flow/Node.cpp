/*
 * Prints a node's metadata on one line, leaving out the optional parts that are not set.
 */
#include "platform/data_flow/Node.h"

#include <ostream>

namespace Tarn::DataFlow {

std::ostream& operator<<(std::ostream& out, const NodeMetaData& metaData) {
    out << metaData.name << " (namespace " << metaData.nameSpace << ", vendor " << metaData.vendor;
    // Tests for presence, not value, so version 0 is printed too.
    if (metaData.version) out << ", version " << std::to_string(*metaData.version);
    if (!metaData.description.empty()) out << ", description " << metaData.description;
    if (!metaData.clientID.empty()) out << ", clientID " << metaData.clientID;
    return out << ')';
}

}  // namespace Tarn::DataFlow
