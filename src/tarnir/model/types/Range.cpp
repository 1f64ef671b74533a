/*
 * Builds and checks the ranges of values that scalars, vectors and matrices may take. An atomic
 * range is a lower and an upper bound of one type; vectors and matrices hold one atomic range per
 * channel in a flat list and answer questions about the whole by asking every channel. The
 * factories are where bounds, types and dimensions are checked, and channelRange relies on the
 * list matching the type's dimensions.
 */
#include "tarnir/model/types/Range.h"

#include <algorithm>
#include <limits>

#include "platform/core/Exceptions.h"
#include "tarnir/model/types/StandardTypes.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

AtomicRangePtr widestRangeOf(const AtomicType& type) {
    if (type.isAtomicBool()) return AtomicRange::createBoolRange(false, true);
    if (type.isAtomicFloat()) return AtomicRange::createFloatRange(-kInfinity, kInfinity);
    // Bool and float have been dealt with, so whatever is left must be int. Its widest range is
    // finite, from the smallest to the largest int, yet isInfinite reports it as infinite.
    TARN_CHECK(type.isAtomicInt(), "pElementType->isAtomicInt()");
    return AtomicRange::createIntRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

}  // namespace

AtomicRangePtr AtomicRange::createIntRange(int minInt, int maxInt) {
    TARN_CHECK(minInt <= maxInt, "minInt <= maxInt");
    return makeShared<AtomicRange>(getIntType(), minInt, maxInt);
}

AtomicRangePtr AtomicRange::createFloatRange(float minFloat, float maxFloat) {
    // A comparison with NaN is false, so NaN is refused unless the opposite bound is the matching
    // infinity: (NaN, 1) fails, while (-infinity, NaN) passes by the second test.
    TARN_CHECK(minFloat <= maxFloat || minFloat == -kInfinity || maxFloat == kInfinity,
               "(minFloat <= maxFloat) || (minFloat == -std::numeric_limits<float>::infinity()) || "
               "(maxFloat == std::numeric_limits<float>::infinity())");
    return makeShared<AtomicRange>(getFloatType(), minFloat, maxFloat);
}

AtomicRangePtr AtomicRange::createBoolRange(bool minBool, bool maxBool) {
    // False orders before true, so of the four pairs only (true, false) is refused.
    TARN_CHECK(minBool <= maxBool, "(!minBool && maxBool) || (minBool == maxBool)");
    return makeShared<AtomicRange>(getBoolType(), minBool, maxBool);
}

bool AtomicRange::isInfinite() const {
    const AtomicRangePtr pWidest = widestRangeOf(*as<AtomicType>(type()));
    // Both ends must be at the limit of the type: an int range from 0 to the largest int is not
    // infinite.
    return min_ == pWidest->min_ && max_ == pWidest->max_;
}

bool AtomicRange::isConstant() const {
    return min_ == max_;
}

bool CompositeRange::isInfinite() const {
    // One narrowed channel is enough to make the answer false. A vector with one full and one
    // narrowed channel is not infinite.
    return std::ranges::all_of(channels_, &Range::isInfinite);
}

bool CompositeRange::isFullyConstrained() const {
    return std::ranges::all_of(channels_, &Range::isFullyConstrained);
}

bool CompositeRange::isConstant() const {
    return std::ranges::all_of(channels_, &Range::isConstant);
}

SharedPtr<VectorRange> VectorRange::createUnconstrainedRange(const SharedPtr<VectorType>& pType) {
    TARN_CHECK(pType, "pType");
    // The channels all point to a single range object, made once and not copied per channel.
    return makeShared<VectorRange>(pType, AtomicRangeVector(pType->vectorDim(), widestRangeOf(*pType->elementType())));
}

SharedPtr<VectorRange> VectorRange::createConstrainedRange(const AtomicRangeVector& channelRanges) {
    TARN_CHECK(channelRanges.size() >= 2, "channelRanges.size() >= 2");
    // Has to come before the next line, which reads the type of the first channel.
    TARN_CHECK(channelRanges[0], "pChannelType");
    const AtomicTypePtr pChannelType = asShared<AtomicType>(channelRanges[0]->type());
    for (const AtomicRangePtr& pChannel : channelRanges) {
        // Types are compared by value, so equal types held in different objects are accepted.
        // Mixing int and float channels is not.
        TARN_CHECK(pChannel && *pChannelType == *pChannel->type(), "*pChannelType == *(channelRanges[i]->type())");
    }
    return makeShared<VectorRange>(VectorType::create(pChannelType, channelRanges.size()), channelRanges);
}

const AtomicRangePtr& VectorRange::channelRange(std::size_t channel) const {
    TARN_CHECK(channel < channels_.size(), "channel < vectorDim()");
    return channels_[channel];
}

SharedPtr<MatrixRange> MatrixRange::createUnconstrainedRange(const SharedPtr<MatrixType>& pType) {
    TARN_CHECK(pType, "pType");
    const AtomicRangeVector column(pType->rowDim(), widestRangeOf(*pType->elementType()));
    AtomicRangeVector channels;
    // Appends one column after another, the layout that channelRange counts on. A type of 2
    // columns and 3 rows yields 6 channels.
    for (std::size_t i = 0; i < pType->columnDim(); ++i) channels.insert(channels.end(), column.begin(), column.end());
    return makeShared<MatrixRange>(pType, std::move(channels));
}

SharedPtr<MatrixRange> MatrixRange::createConstrainedRange(const TarnVector<AtomicRangeVector>& channelRanges) {
    TARN_CHECK(channelRanges.size() > 1, "channelRanges.size() > 1");
    // The first column sets the height, and every other column must match it, as a shorter one
    // would shift all channels behind it.
    const std::size_t rowDim = channelRanges[0].size();
    AtomicRangeVector channels;
    for (const AtomicRangeVector& column : channelRanges) {
        TARN_CHECK(column.size() == rowDim, "channelRanges[i].size() == rowDim");
        for (const AtomicRangePtr& pChannel : column) {
            // Matrices take float channels only, whereas a vector accepts any atomic type its
            // channels agree on.
            TARN_CHECK(pChannel && pChannel->type()->isAtomicFloat(), "channelRanges[i][j]->type()->isAtomicFloat()");
            channels.push_back(pChannel);
        }
    }
    // Columns come first and rows second. The outer list holds the columns, so its size is the
    // column count.
    return makeShared<MatrixRange>(MatrixType::create(channelRanges.size(), rowDim), std::move(channels));
}

const AtomicRangePtr& MatrixRange::channelRange(std::size_t column, std::size_t row) const {
    const MatrixType& matrix = *as<MatrixType>(type());
    // Checking the combined index would not do: with 3 rows, column 0 and row 3 give 3, which is a
    // valid index but belongs to column 1, row 0.
    TARN_CHECK(column < matrix.columnDim() && row < matrix.rowDim(), "(column < columnDim()) && (row < rowDim())");
    // With 3 rows, column 2 and row 1 lead to 2 * 3 + 1 = 7.
    return channels_[column * matrix.rowDim() + row];
}

}  // namespace Tarn::DazedIdarodar::ir
