#pragma once

#include "parser/tree/Nodes.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

/// The JIT's limits on nesting, which it can only count on the program that it is given, with no lines.
enum class JITNesting : uint32_t {
    constructs,  ///< Ifs, and loops, counted through the calls that the JIT inlines.
    maskLevels,  ///< Branches and loops that can take the four pixels of a step different ways.
};

/// The JIT refused a kernel's nesting. The text says which limit, and the back end adds the kernel's line.
class JITNestingException final : public BeyondLimitException {
public:
    JITNestingException(JITNesting limit, std::string_view text) : BeyondLimitException(text), limit_(limit) {}

    JITNesting limit() const { return limit_; }

private:
    JITNesting limit_;
};

/// Turns what the JIT throws into what a host catches: `std::bad_alloc`, `BeyondLimitException` for a kernel beyond
/// one of the JIT's limits, and `InternalException` for a fault of this library. Call it in a handler.
[[noreturn]] void rethrowForTheHost();

/// The line of the first construct that goes beyond `limit` in the functions of a kernel's tree, counted through
/// calls, where a call that goes beyond is the construct; 0 where none does or the tree has no lines.
int lineBeyondTheJIT(const TIntermNode& root, JITNesting limit, bool bPerPixel);

}  // namespace Tarn::DazedIdarodar
