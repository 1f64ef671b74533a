#include "tarnir/model/types/TypeSet.h"

#include <algorithm>

#include "platform/core/Exceptions.h"
#include "tarnir/model/types/Type.h"

namespace Tarn::DazedIdarodar::ir {

bool TypeSet::contains(const TypePtr& pType) const {
    TARN_CHECK(pType, "pType");
    if (pType->standardBit() != 0) return (standardBits_ & pType->standardBit()) != 0;
    return std::ranges::any_of(types_, [&](const TypePtr& pMember) { return *pMember == *pType; });
}

void TypeSet::insert(const TypePtr& pType) {
    if (contains(pType)) return;
    types_.push_back(pType);
    standardBits_ |= pType->standardBit();
}

void TypeSet::insertSet(const TypeSet& other) {
    for (const TypePtr& pType : other.types_) insert(pType);
}

TypeSet typeSetUnion(const TypeSet& first, const TypeSet& second) {
    TypeSet result = first;
    result.insertSet(second);
    return result;
}

}  // namespace Tarn::DazedIdarodar::ir
