#pragma once

#include <string_view>

#include "common/ErrorWarningInfo.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

/// Enforces the rules for per-pixel code that the grammar does not express: which arrays may exist, no regions, no
/// writes to what the host supplies, and exactly one `evaluatePixel`. Per-frame code is free of them.
class DefaultSemanticAnalyzer {
public:
    /// Does all the work, and appends an error for each violation.
    DefaultSemanticAnalyzer(Diagnostics& diagnostics, const TIntermNodePtr& pPerPixelTree);

    bool isValid() const { return bValid_; }

private:
    void checkGlobals(const TIntermNodePtr& pRoot);
    void analyzeFunction(const TIntermAggregate& function);
    bool checkLocals(const TIntermNodePtr& pBody);

    void analyze(const TIntermNode& node);
    void analyzeChildren(const TIntermNode& node);
    void analyzeUnary(const TIntermUnary& node);
    void analyzeBinary(const TIntermBinary& node);
    void analyzeAggregate(const TIntermAggregate& node);
    void analyzeCall(const TIntermAggregate& call);
    bool analyzeWrite(const TIntermNode& writer, const TIntermTyped& target);

    void errorOfVariable(const TIntermSymbol& variable);
    void error(TSourceLoc loc, std::string_view message);

    Diagnostics& diagnostics_;
    std::string_view function_;  ///< The signature of the one being analysed.
    int assignmentDepth_ = 0;    ///< Targets of writes that are being analysed.
    int writeSwizzleDepth_ = 0;  ///< Swizzles that are open inside them.
    bool bValid_ = true;
};

}  // namespace Tarn::DazedIdarodar
