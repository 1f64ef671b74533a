#pragma once

#include "tarnir/model/Forward.h"

namespace Tarn::DazedIdarodar::ir {

/// Reads the listings that `Module::serialize` writes. Bad text throws `InternalException`. No state outlasts a read,
/// so one parser can take any number of listings, good or bad.
class IRParser {
public:
    ModulePtr deserializeModule(std::istream& in) const;

    /// Fills `tokens` with the words and punctuation characters of the whole stream.
    void tokenizeStream(std::istream& in, TarnVector<TarnString>& tokens) const;
};

}  // namespace Tarn::DazedIdarodar::ir
