#include "common/ParserMetadataEntry.h"

#include <ostream>

namespace Tarn::DazedIdarodar {

DataFlow::ParameterPtr findMetadata(const Metadata& metadata, std::string_view key) {
    for (const auto& entry : metadata)
        if (entry.isEqualByName(key)) return entry.parameter();
    return nullptr;
}

std::ostream& operator<<(std::ostream& out, const ParserMetadataEntry& entry) {
    if (entry.parameter()) out << *entry.parameter();
    return out << '\n';
}

std::ostream& operator<<(std::ostream& out, const Metadata& metadata) {
    for (const auto& entry : metadata) out << "    " << entry;
    return out;
}

}  // namespace Tarn::DazedIdarodar
