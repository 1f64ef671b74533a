#pragma once

#include "common/TType.h"
#include "concatenation/Concatenation.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

/// Writes the code of a prepended step. Every call makes new nodes, so the edited tree shares none.
class PrependCode {
public:
    static constexpr int kChannels = 4;
    static constexpr char kPixelName[] = "_prependVar";
    static constexpr char kSwizzleName[] = "_swizzleVar";
    static constexpr char kSwizzleMatrixName[] = "_siwzzleMatrix";

    /// The step's variables take ids above `maxId`.
    PrependCode(PrependOpcode op, int maxId) : op_(op), maxId_(maxId), nextPixelId_(maxId + 1) {}

    /// Appends statements that put the pixel into a new variable and treat it there, and gives that variable.
    TIntermTypedPtr treatInVariable(const TIntermTypedPtr& pPixel, TIntermSequence& statements);

    /// An expression for the treated pixel, which calls `helper()`.
    TIntermTypedPtr treatInCall(const TIntermTypedPtr& pPixel);
    /// The definition of the function that `treatInCall` calls; null when it has not been asked to.
    const TIntermAggregatePtr& helper() const { return pHelper_; }

    TIntermSymbolPtr swizzleVar() const;
    TIntermSymbolPtr swizzleMatrix() const;
    /// The per-frame statements that make `swizzleMatrix` from `swizzleVar`.
    TIntermSequence buildSwizzleMatrixCode() const;

private:
    int swizzleVarId() const { return maxId_ + 2; }
    int swizzleMatrixId() const { return maxId_ + 3; }

    TIntermSymbolPtr newPixelVariable(TQualifier qualifier);
    TIntermNodePtr buildStep(const TIntermSymbol& pixel) const;

    PrependOpcode op_;
    int maxId_;
    int nextPixelId_;
    TIntermAggregatePtr pHelper_;
};

}  // namespace Tarn::DazedIdarodar
