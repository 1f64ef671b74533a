#pragma once

#include "common/ParserMetadataEntry.h"
#include "common/Type.h"

namespace Tarn {

namespace DazedIdarodar {
class Library;
}

/// Makes the data-flow parameter in which a host holds the value of a kernel's parameter. The values given are copied
/// and must be of the value type of `type`; every element of an array starts with the default.
class VornikParameter {
public:
    using Type = DazedIdarodar::Type;
    using ParameterPtr = DataFlow::ParameterPtr;

    /// One of the four forms below, as "description", "minValue", "maxValue" and "defaultValue" say.
    static ParameterPtr constructIntervalParameter(const TarnString& name, Type type,
                                                   const DazedIdarodar::Metadata& metadata);

    static ParameterPtr constructParameter(const TarnString& name, Type type, const TarnString& description);
    static ParameterPtr constructParameter(const TarnString& name, Type type, const TarnString& description,
                                           const ParameterPtr& pDefault);
    static ParameterPtr constructIntervalParameter(const TarnString& name, Type type, const TarnString& description,
                                                   const ParameterPtr& pMin, const ParameterPtr& pMax);
    static ParameterPtr constructIntervalParameter(const TarnString& name, Type type, const TarnString& description,
                                                   const ParameterPtr& pDefault, const ParameterPtr& pMin,
                                                   const ParameterPtr& pMax);

    /// The language type of a parameter's value. For one that has none: `UNKNOWN`, and `isArray` is left alone.
    static void getTypeCode(const SharedPtr<const DataFlow::ParameterBase>& pParameter, Type::BasicType& basicType,
                            bool& isArray);

private:
    friend class DazedIdarodar::Library;
    static void initialize();
    static void terminate();
};

}  // namespace Tarn
