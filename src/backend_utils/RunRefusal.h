#pragma once

#include "platform/core/Containers.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

/// What a run, or the set-up of one, cannot take: images, values or compiled code that the host gave wrongly. The text
/// is the host's to read: it names the image or value at fault as the kernel does and says what is wrong with it, and
/// names no place in the library's source.
class RunRefusedException final : public InternalException {
public:
    explicit RunRefusedException(std::string_view text) : InternalException(text) {}
};

[[noreturn, gnu::cold]] inline void refuseRun(const TarnString& text) {
    throw RunRefusedException(text);
}

}  // namespace Tarn::DazedIdarodar

/// Like `TARN_CHECK`, the text is only made when the condition fails.
#define REFUSE_RUN_UNLESS(condition, text) ((condition) ? void() : ::Tarn::DazedIdarodar::refuseRun(text))
