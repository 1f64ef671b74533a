#include "common/TOperator.h"

namespace Tarn::DazedIdarodar {

const char* operatorName(TOperator op) {
    if (op == EOpPositive || op == EOpConvSamplerToImageRef || op == EOpConvFloatVToRegion) return "Unknown";
    switch (op) {
#define TARN_NAME(name, value) \
    case name: return #name;
        TARN_OPERATORS(TARN_NAME)
#undef TARN_NAME
    }
    return "Unknown";
}

}  // namespace Tarn::DazedIdarodar
