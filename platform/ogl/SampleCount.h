#pragma once

#include <cstdint>

#include "platform/ogl/Object.h"

namespace Tarn::OGL {

/// Counts the samples that the draws within its life write, through an occlusion query.
class SampleCount : Scope {
public:
    SampleCount();
    ~SampleCount();

    /// Ends the count and waits for the driver's result.
    std::uint64_t finish();

private:
    Object query_;
    bool bCounting_ = true;
};

}  // namespace Tarn::OGL
