#pragma once

#include "backend_utils/KernelAnalyzer.h"

namespace Tarn::DazedIdarodar {

/// Gives the scalar or vector variables with certain qualifiers and names a new identity, in place: a prefixed name,
/// another qualifier and a shifted id. Operands of pixelSize and pixelAspectRatio, which mean the image and not its
/// pixel, stay as they are. The constructor does all the work.
class VariableModifier : private KernelAnalyzer {
public:
    VariableModifier(const TIntermNodePtr& pRoot, TarnSet<TQualifier> qualifiers, TarnSet<TarnString> names,
                     TQualifier newQualifier, TarnString prefix, int idOffset);

private:
    void onVisitSymbol(const TIntermSymbolPtr& pSymbol) override;
    bool onVisitUnary(bool bPreVisit, const TIntermUnaryPtr& pUnary) override;

    TarnSet<TQualifier> qualifiers_;
    TarnSet<TarnString> names_;
    TQualifier newQualifier_;
    TarnString prefix_;
    int idOffset_;
};

}  // namespace Tarn::DazedIdarodar
