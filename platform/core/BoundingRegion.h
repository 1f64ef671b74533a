#pragma once

#include <optional>

#include "platform/core/Values.h"

namespace Tarn {

class BoundingRect {
public:
    BoundingRect() = default;
    BoundingRect(float2 minimum, float2 maximum) : minimum_(minimum), maximum_(maximum) {}

    const float2& minimum() const { return minimum_; }
    const float2& maximum() const { return maximum_; }

    bool operator==(const BoundingRect&) const = default;

private:
    float2 minimum_;
    float2 maximum_;
};

/// A rectangle in world space, or nothing at all.
class BoundingRegion {
public:
    BoundingRegion() = default;
    BoundingRegion(float2 minimum, float2 maximum) : rect_(std::in_place, minimum, maximum) {}

    bool isEmpty() const { return !rect_; }
    /// That of an empty region has its minimum beyond its maximum, so a union ignores it and an intersection is empty.
    BoundingRect boundingRect() const;

    bool operator==(const BoundingRegion&) const = default;

private:
    std::optional<BoundingRect> rect_;
};

/// Writes "x0 y0 x1 y1" or "empty".
std::ostream& operator<<(std::ostream& out, const BoundingRegion& region);

}  // namespace Tarn
