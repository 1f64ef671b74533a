/*
 * Turns an optional rectangle into a plain one, or into text, with infinities standing for
 * emptiness in the plain form.
 */
#include "platform/core/BoundingRegion.h"

#include <limits>
#include <ostream>

namespace Tarn {

BoundingRect BoundingRegion::boundingRect() const {
    constexpr float kFar = std::numeric_limits<float>::infinity();
    return rect_.value_or(BoundingRect(float2(kFar), float2(-kFar)));
}

std::ostream& operator<<(std::ostream& out, const BoundingRegion& region) {
    // Emptiness is tested first, since the rectangle made for it would print as infinities.
    if (region.isEmpty()) return out << "empty";
    const BoundingRect rect = region.boundingRect();
    return out << rect.minimum()[0] << ' ' << rect.minimum()[1] << ' ' << rect.maximum()[0] << ' ' << rect.maximum()[1];
}

}  // namespace Tarn
