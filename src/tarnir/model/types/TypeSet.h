#pragma once

#include <cstdint>

#include "tarnir/model/Forward.h"

namespace Tarn::DazedIdarodar::ir {

/// A set of types in insertion order. Membership is by type equality.
class TypeSet {
public:
    TypeSet() = default;
    explicit TypeSet(const TypePtr& pType) { insert(pType); }

    bool contains(const TypePtr& pType) const;
    void insert(const TypePtr& pType);
    void insertSet(const TypeSet& other);

    void serialize(std::ostream& out, const SerializationContextPtr& pContext) const;

private:
    TypeVector types_;
    std::uint32_t standardBits_ = 0;
};

/// The members of `first`, then those of `second` that it lacks.
TypeSet typeSetUnion(const TypeSet& first, const TypeSet& second);

}  // namespace Tarn::DazedIdarodar::ir
