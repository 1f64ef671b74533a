#include "common/TypeConverter.h"

#include "common/ValueTypes.h"

namespace Tarn::DazedIdarodar::TypeConverter {

Type::BasicType getBasicType(const TType& type) {
    TARN_CHECK(!type.isSampler(), "!t.isSampler()");
    const int size = type.getNominalSize();
    if (type.isMatrix()) {
        TARN_CHECK(type.getBasicType() == EbtFloat, "bt == EbtFloat");
        return Type::getMatrixType(Type::FLOAT, size);
    }

    const auto vectorOf = [&](Type::BasicType scalar) { return Type::getVectorType(scalar, std::max(size, 1)); };
    switch (type.getBasicType()) {
        case EbtFloat: return vectorOf(Type::FLOAT);
        case EbtInt: return vectorOf(Type::INT);
        case EbtBool: return vectorOf(Type::BOOL);
        default: TARN_FAIL("false");
    }
}

Type getType(const TType& type) {
    return type.isArray() ? Type(getBasicType(type), type.getArraySize()) : Type(getBasicType(type));
}

bool typesMatch(const Type& type, const DataFlow::ParameterPtr& pParameter) {
    return withValueType(type.basicType(), [&]<class T>(T) { return pParameter && pParameter->type() == typeid(T); });
}

bool typesMatch(const TType& type, const DataFlow::ParameterPtr& pParameter) {
    return typesMatch(getType(type), pParameter);
}

}  // namespace Tarn::DazedIdarodar::TypeConverter
