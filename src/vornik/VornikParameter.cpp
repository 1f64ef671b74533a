/*
 * Builds data-flow parameters from a language type and maps existing parameters back to that type.
 * The construct functions narrow step by step: the metadata form looks up its entries, then picks
 * the plain or the interval form, and both end in a typed create call chosen from the basic type
 * at run time. Going back relies on a table shared by the whole process, which exists only between
 * initialize and terminate; construction doesn't use it.
 */
#include "vornik/VornikParameter.h"

#include <typeindex>

#include "common/ValueTypes.h"

namespace Tarn {
namespace {

using namespace DataFlow;
using DazedIdarodar::Type;
using DazedIdarodar::withValueType;

struct TypeCode {
    Type::BasicType basicType;
    bool isArray;
};

// Null means not initialized; the checks in the three functions below rely on that.
UniquePtr<TarnMap<std::type_index, TypeCode>> pTypeidToTypeCode;

/// The parameter's value; zero when there is no parameter.
template <class T>
T valueOf(const ParameterPtr& pParameter) {
    if (!pParameter) return T();
    // The type must match exactly, since a pointer to the stored value can't convert it: an int
    // default for a float parameter fails the check.
    const T* pValue = valueIf<T>(pParameter.get());
    TARN_CHECK(pValue, "typesMatch(type, pParameter)");
    return *pValue;
}

}  // namespace

ParameterPtr VornikParameter::constructIntervalParameter(const TarnString& name, Type type,
                                                         const DazedIdarodar::Metadata& metadata) {
    const TarnString* pText = valueIf<TarnString>(findMetadata(metadata, "description").get());
    const TarnString description = pText ? *pText : TarnString();
    const ParameterPtr pMin = findMetadata(metadata, "minValue");
    const ParameterPtr pMax = findMetadata(metadata, "maxValue");
    const ParameterPtr pDefault = findMetadata(metadata, "defaultValue");

    // An interval needs both bounds. With a minValue but no maxValue, the lone bound is dropped
    // and a plain parameter keeps the default.
    if (pMin && pMax && type.basicType() != Type::BOOL)
        return constructIntervalParameter(name, type, description, pDefault, pMin, pMax);
    return constructParameter(name, type, description, pDefault);
}

ParameterPtr VornikParameter::constructParameter(const TarnString& name, Type type, const TarnString& description) {
    return constructParameter(name, type, description, nullptr);
}

ParameterPtr VornikParameter::constructParameter(const TarnString& name, Type type, const TarnString& description,
                                                 const ParameterPtr& pDefault) {
    if (type.isArray()) {
        // Only FLOAT arrays can be built here, although the type table also recognizes arrays of
        // float4.
        TARN_CHECK(type.basicType() == Type::FLOAT,
                   "!type.isArray() || type.basicType() == DazedIdarodar::Type::FLOAT");
        // The default is one float, not a list: size 3 with default 2 gives {2, 2, 2}, and without
        // a default {0, 0, 0}.
        const TarnVector<float> elements(type.arraySize(), valueOf<float>(pDefault));
        return Parameter<TarnVector<float>>::create(elements, name, description);
    }
    // The lambda's unnamed argument serves only to deduce T; its value is ignored.
    return withValueType(type.basicType(), [&]<class T>(T) -> ParameterPtr {
        return Parameter<T>::create(valueOf<T>(pDefault), name, description);
    });
}

ParameterPtr VornikParameter::constructIntervalParameter(const TarnString& name, Type type,
                                                         const TarnString& description, const ParameterPtr& pMin,
                                                         const ParameterPtr& pMax) {
    // With no default, the starting value passed on is T(), not the minimum.
    return constructIntervalParameter(name, type, description, nullptr, pMin, pMax);
}

ParameterPtr VornikParameter::constructIntervalParameter(const TarnString& name, Type type,
                                                         const TarnString& description, const ParameterPtr& pDefault,
                                                         const ParameterPtr& pMin, const ParameterPtr& pMax) {
    // An array has no interval form, and the runtimes need all its elements more than the host needs its bounds.
    if (type.isArray()) return constructParameter(name, type, description, pDefault);
    return withValueType(type.basicType(), [&]<class T>(T) -> ParameterPtr {
        // All three values are read as the same T, so a vector needs vector bounds. A null bound
        // passed directly counts as zero.
        return IntervalParameter<T>::create(valueOf<T>(pDefault), valueOf<T>(pMin), valueOf<T>(pMax), name,
                                            description);
    });
}

void VornikParameter::getTypeCode(const SharedPtr<const ParameterBase>& pParameter, Type::BasicType& basicType,
                                  bool& isArray) {
    TARN_CHECK(pTypeidToTypeCode, "pTypeidToTypeCode != 0: the library is not initialized");
    TARN_CHECK(pParameter, "pParameter");
    // Looks up the exact type the parameter reports: TarnVector<float> yields FLOAT with isArray
    // true.
    const auto row = pTypeidToTypeCode->find(std::type_index(pParameter->type()));
    if (row == pTypeidToTypeCode->end()) {
        basicType = Type::UNKNOWN;
        return;
    }
    basicType = row->second.basicType;
    isArray = row->second.isArray;
}

void VornikParameter::initialize() {
    // A second call must follow a terminate, which makes the pointer null again.
    TARN_CHECK(!pTypeidToTypeCode, "!pTypeidToTypeCode");
    pTypeidToTypeCode = makeUnique<TarnMap<std::type_index, TypeCode>>();
    *pTypeidToTypeCode = {{typeid(TarnVector<float>), {Type::FLOAT, true}},
                          {typeid(TarnVector<float4>), {Type::FLOAT4, true}},
#define TARN_ROW(T, basicType) {typeid(T), {Type::basicType, false}},
                          TARN_NUMERIC_VALUE_TYPES(TARN_ROW)
#undef TARN_ROW
    };
}

void VornikParameter::terminate() {
    TARN_CHECK(pTypeidToTypeCode, "pTypeidToTypeCode");
    pTypeidToTypeCode.reset();
}

}  // namespace Tarn
