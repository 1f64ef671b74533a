#include "backend_utils/VariableModifier.h"

namespace Tarn::DazedIdarodar {

VariableModifier::VariableModifier(const TIntermNodePtr& pRoot, TarnSet<TQualifier> qualifiers,
                                   TarnSet<TarnString> names, TQualifier newQualifier, TarnString prefix, int idOffset)
    : qualifiers_(std::move(qualifiers)),
      names_(std::move(names)),
      newQualifier_(newQualifier),
      prefix_(std::move(prefix)),
      idOffset_(idOffset) {
    analyze(pRoot);
}

void VariableModifier::onVisitSymbol(const TIntermSymbolPtr& pSymbol) {
    if (!qualifiers_.contains(pSymbol->getQualifier()) || !names_.contains(pSymbol->getName())) return;
    pSymbol->setName(prefix_ + pSymbol->getName());
    pSymbol->setType(TType(pSymbol->getBasicType(), newQualifier_, pSymbol->getSize()));
    pSymbol->setId(pSymbol->getId() + idOffset_);
}

bool VariableModifier::onVisitUnary(bool, const TIntermUnaryPtr& pUnary) {
    return pUnary->getOp() != EOpPixelExtent && pUnary->getOp() != EOpPixelAspectRatio;
}

}  // namespace Tarn::DazedIdarodar
