#pragma once

#include <cstdint>

#include "tarnir/model/Forward.h"

namespace Tarn::DazedIdarodar::ir {

/// The indentation and the options of one writing of IR text, as a stack of frames of which only the top one counts.
class SerializationContext {
public:
    /// A listing can be read back only with `ShowUseCounts` or none of the `Show` flags.
    enum SerializationFlag : std::uint32_t {
        ShowUnresolved = 1,
        InitialFrame = 2,
        ShowScopes = 4,
        ShowUseCounts = 8,
        NestedRange = 16,
        ShowRanges = 32,
        ShowUsers = 64,
    };

    static SerializationContextPtr create();

    void setFlag(SerializationFlag flag, bool bSet);
    bool isFlagSet(SerializationFlag flag) const { return (top().flags & flag) != 0; }

    /// Writes the blanks that begin a line.
    void indent(std::ostream& out) const;
    void adjustIndent(int blanks) { top().indent += blanks; }

    void copyTopFrameAndPush() { frames_.push_back(top()); }
    void popFrame();

private:
    struct Frame {
        std::uint32_t flags = InitialFrame;
        int indent = 0;
    };

    friend struct Tarn::Construct;
    SerializationContext() = default;

    const Frame& top() const;
    Frame& top();

    TarnVector<Frame> frames_ = TarnVector<Frame>(1);
};

}  // namespace Tarn::DazedIdarodar::ir
