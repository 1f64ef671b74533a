/*
 * Keeps a stack of option frames in which setting, testing and indenting work on the top frame, so
 * popping it brings back the earlier state.
 */
#include "tarnir/text/SerializationContext.h"

#include <ostream>

#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::ir {

SerializationContextPtr SerializationContext::create() {
    return makeShared<SerializationContext>();
}

void SerializationContext::setFlag(SerializationFlag flag, bool bSet) {
    // The other flags of the frame keep their values.
    top().flags = bSet ? top().flags | flag : top().flags & ~flag;
}

void SerializationContext::indent(std::ostream& out) const {
    for (int i = 0; i < top().indent; ++i) out.put(' ');
}

void SerializationContext::popFrame() {
    // Popping an empty stack does nothing, but `top()` then throws.
    if (!frames_.empty()) frames_.pop_back();
}

const SerializationContext::Frame& SerializationContext::top() const {
    TARN_CHECK(!frames_.empty(), "!frames_.empty()");
    return frames_.back();
}

SerializationContext::Frame& SerializationContext::top() {
    // The cast is valid because this overload runs on a non-const object.
    return const_cast<Frame&>(std::as_const(*this).top());
}

}  // namespace Tarn::DazedIdarodar::ir
