#pragma once

namespace Tarn::DazedIdarodar {

/// The names of the functions that mean something to the compiler.
struct Constants {
    static constexpr const char* evaluateParametersFunctionName_ = "evaluateParameters";
    static constexpr const char* evaluatePixelFunctionName_ = "evaluatePixel";
    static constexpr const char* evaluateDependentsFunctionName_ = "evaluateDependents";
    static constexpr const char* neededFunctionName_ = "needed";
    static constexpr const char* changedFunctionName_ = "changed";
    static constexpr const char* generatedFunctionName_ = "generated";
    static constexpr const char* mainFunctionName_ = "main";
};

}  // namespace Tarn::DazedIdarodar
