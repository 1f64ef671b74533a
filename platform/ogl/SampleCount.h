#pragma once

#include <cstdint>

#include "platform/ogl/Object.h"

namespace Tarn::OGL {

/// Counts the samples that the draws within its life write, through an occlusion query.
class SampleCount : Scope {
public:
    /// Throws `Exception`, naming it, while an occlusion query of the host's runs.
    SampleCount();
    ~SampleCount();

    /// Ends the count and waits for the driver's result.
    std::uint64_t finish();

private:
    Object query_;
    bool bCounting_ = true;
};

}  // namespace Tarn::OGL
