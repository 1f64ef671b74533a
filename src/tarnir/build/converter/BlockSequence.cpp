#include "tarnir/build/converter/BlockSequence.h"

#include "tarnir/build/converter/FunctionFrame.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {

const BasicBlockPtr& BlockSequence::getOrGenerateCurrentBasicBlock() {
    if (!pCurrentBasicBlock_) {
        const bool bNamed = !pBlock_ && !firstName_.empty();
        pCurrentBasicBlock_ = BasicBlock::create(
            bNamed ? firstName_ : pFrame_->makeBlockName(VKIRConstants::blockRootBasic_), pFrame_->function());
        appendToSequence(pBlock_, pCurrentBasicBlock_);
    }
    return pCurrentBasicBlock_;
}

BasicBlockPtr BlockSequence::finalBasicBlock() {
    const auto* pSelection = as<SelectionBlock>(pBlock_);
    return pSelection ? pSelection->finalBlock() : getOrGenerateCurrentBasicBlock();
}

void BlockSequence::appendConstruct(const BlockPtr& pConstruct) {
    pCurrentBasicBlock_.reset();
    appendToSequence(pBlock_, pConstruct);
}

}  // namespace Tarn::DazedIdarodar::ir
