/*
 * Looks up metadata entries by key and reports those that are absent or hold a value of another
 * type.
 */
#include "front_end/RequiredMetadata.h"

#include "data_flow/Parameter.h"

namespace Tarn::DazedIdarodar {

template <class T>
void checkRequiredMetadata(const Metadata& metadata, const TarnString& key, Diagnostics& diagnostics) {
    const auto complain = [&](const TarnString& problem) {
        reportError(diagnostics, {}, "required metadata \"" + key + "\" " + problem);
    };
    const DataFlow::ParameterPtr pParameter = findMetadata(metadata, key);
    if (!pParameter) {
        complain("not found");
    } else if (!DataFlow::valueIf<T>(pParameter.get())) {
        // A `version` given as a string yields: required metadata "version" of wrong type.
        // Expected int.
        complain(TarnString("of wrong type. Expected ") + (std::is_same_v<T, int> ? "int" : "string"));
    }
}

// The template's body is visible only here, so other files can link against just these two
// instantiations. A further type needs its own line, and its own name in the message above.
template void checkRequiredMetadata<TarnString>(const Metadata&, const TarnString&, Diagnostics&);
template void checkRequiredMetadata<int>(const Metadata&, const TarnString&, Diagnostics&);

void checkRequiredKernelMetadata(const Metadata& metadata, Diagnostics& diagnostics) {
    checkRequiredMetadata<TarnString>(metadata, "namespace", diagnostics);
    checkRequiredMetadata<TarnString>(metadata, "vendor", diagnostics);
    checkRequiredMetadata<int>(metadata, "version", diagnostics);
}

}  // namespace Tarn::DazedIdarodar
