#pragma once

// What the writers of IR text share.

#include <ostream>

#include "common/NumberText.h"
#include "tarnir/model/VKIRConstants.h"
#include "tarnir/model/values/Value.h"
#include "tarnir/text/SerializationContext.h"

namespace Tarn::DazedIdarodar::ir::Writing {

constexpr int kIndentStep = 4;

/// Works on a copy of the context's top frame, so that no change outlasts the writer that made it.
class ScopedFrame {
public:
    explicit ScopedFrame(SerializationContext& context, int moreIndent = 0) : context_(context) {
        context_.copyTopFrameAndPush();
        context_.adjustIndent(moreIndent);
    }
    ~ScopedFrame() { context_.popFrame(); }

    ScopedFrame(const ScopedFrame&) = delete;
    ScopedFrame& operator=(const ScopedFrame&) = delete;

private:
    SerializationContext& context_;
};

inline SerializationContextPtr orDefault(const SerializationContextPtr& pContext) {
    return pContext ? pContext : SerializationContext::create();
}

inline bool shows(const SerializationContextPtr& pContext, SerializationContext::SerializationFlag flag) {
    return pContext && pContext->isFlagSet(flag);
}

/// Writes the items between two brackets, separated by commas.
template <class Items, class WriteItem>
void writeList(std::ostream& out, const char* open, const Items& items, const char* close, WriteItem writeItem) {
    out << open;
    const char* separator = "";
    for (const auto& item : items) {
        out << std::exchange(separator, ", ");
        writeItem(item);
    }
    out << close;
}

inline void writeUseCount(std::ostream& out, const Value& value, const SerializationContextPtr& pContext) {
    if (!shows(pContext, SerializationContext::ShowUseCounts)) return;
    out << ' ' << VKIRConstants::usesTag_ << '(' << toText(value.numUses()) << ')';
}

}  // namespace Tarn::DazedIdarodar::ir::Writing
