#pragma once

namespace Tarn::DazedIdarodar {

/// Who blends the texels of a linear sample.
enum Float16Filtering : int {
    FLOAT16_FILTERING_IN_HARDWARE,
    FLOAT16_FILTERING_IN_SHADER,  ///< For GPUs that cannot filter half-float textures.
};

}  // namespace Tarn::DazedIdarodar
