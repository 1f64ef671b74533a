#pragma once

#include <boost/variant/variant.hpp>

#include "tarnir/model/types/Type.h"

namespace Tarn::DazedIdarodar::ir {

/// The values that an IR value can take. Ranges are immutable.
class Range {
public:
    virtual ~Range() = default;

    const TypePtr& type() const { return pType_; }

    /// Every channel spans its whole type.
    virtual bool isInfinite() const = 0;
    /// Every channel is bounded on at least one side.
    virtual bool isFullyConstrained() const = 0;
    /// Every channel holds a single value.
    virtual bool isConstant() const = 0;

    /// Requires a context.
    virtual void serialize(std::ostream& out, const SerializationContextPtr& pContext) const = 0;

protected:
    explicit Range(TypePtr pType) : pType_(std::move(pType)) {}

private:
    TypePtr pType_;
};

/// The inclusive bounds of a scalar.
class AtomicRange : public Range {
public:
    static SharedPtr<AtomicRange> createIntRange(int minInt, int maxInt);
    static SharedPtr<AtomicRange> createFloatRange(float minFloat, float maxFloat);
    static SharedPtr<AtomicRange> createBoolRange(bool minBool, bool maxBool);

    bool isInfinite() const override;
    bool isFullyConstrained() const override { return !isInfinite(); }
    bool isConstant() const override;
    void serialize(std::ostream& out, const SerializationContextPtr& pContext) const override;

private:
    using Bound = boost::variant<bool, int, float>;

    friend struct Tarn::Construct;
    AtomicRange(TypePtr pType, const Bound& min, const Bound& max) : Range(std::move(pType)), min_(min), max_(max) {}

    Bound min_;
    Bound max_;
};

using AtomicRangePtr = SharedPtr<AtomicRange>;
using AtomicRangeVector = TarnVector<AtomicRangePtr>;

/// What vector and matrix ranges share: a list of scalar ranges that must all agree on a property.
class CompositeRange : public Range {
public:
    bool isInfinite() const override;
    bool isFullyConstrained() const override;
    bool isConstant() const override;
    void serialize(std::ostream& out, const SerializationContextPtr& pContext) const override;

protected:
    CompositeRange(TypePtr pType, AtomicRangeVector channels)
        : Range(std::move(pType)), channels_(std::move(channels)) {}

    AtomicRangeVector channels_;
};

class VectorRange : public CompositeRange {
public:
    static SharedPtr<VectorRange> createUnconstrainedRange(const SharedPtr<VectorType>& pType);
    static SharedPtr<VectorRange> createConstrainedRange(const AtomicRangeVector& channelRanges);

    const AtomicRangePtr& channelRange(std::size_t channel) const;

private:
    friend struct Tarn::Construct;
    VectorRange(TypePtr pType, AtomicRangeVector channels) : CompositeRange(std::move(pType), std::move(channels)) {}
};

class MatrixRange : public CompositeRange {
public:
    static SharedPtr<MatrixRange> createUnconstrainedRange(const SharedPtr<MatrixType>& pType);
    /// Takes one list for each column.
    static SharedPtr<MatrixRange> createConstrainedRange(const TarnVector<AtomicRangeVector>& channelRanges);

    const AtomicRangePtr& channelRange(std::size_t column, std::size_t row) const;

private:
    friend struct Tarn::Construct;
    MatrixRange(TypePtr pType, AtomicRangeVector channels) : CompositeRange(std::move(pType), std::move(channels)) {}
};

}  // namespace Tarn::DazedIdarodar::ir
