#pragma once

#include "platform/data_flow/ParameterBase.h"

namespace Tarn::DazedIdarodar {

/// One item of a metadata block: a parameter whose name is the key. Copies share the parameter.
class ParserMetadataEntry {
public:
    explicit ParserMetadataEntry(DataFlow::ParameterPtr pParameter) : pParameter_(std::move(pParameter)) {}

    const DataFlow::ParameterPtr& parameter() const { return pParameter_; }
    bool isEqualByName(std::string_view name) const { return pParameter_ && pParameter_->name() == name; }

private:
    DataFlow::ParameterPtr pParameter_;
};

using Metadata = TarnVector<ParserMetadataEntry>;

/// The parameter of the first entry with that key, or null.
DataFlow::ParameterPtr findMetadata(const Metadata& metadata, std::string_view key);

std::ostream& operator<<(std::ostream& out, const ParserMetadataEntry& entry);
std::ostream& operator<<(std::ostream& out, const Metadata& metadata);

}  // namespace Tarn::DazedIdarodar
