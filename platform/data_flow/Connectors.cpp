/*
 * Links each output to its inputs and keeps both ends in step: the output lists its inputs, and an
 * input points back at its source. Either end may go first, as its destructor takes it out of the
 * other.
 */
#include "platform/data_flow/Connectors.h"

#include "platform/core/Exceptions.h"

namespace Tarn::DataFlow {

Connector::~Connector() = default;

InputConnector::~InputConnector() {
    if (pSource_) std::erase(pSource_->inputs_, this);
}

bool InputConnector::canConnect(const OutputConnector* pOutput) const {
    return pOutput && !bound() && pOutput->type() == type();
}

OutputConnector::~OutputConnector() {
    while (!inputs_.empty()) disconnect(*inputs_.back());
}

void OutputConnector::connect(InputConnector& input) {
    TARN_CHECK(input.canConnect(this), "input.canConnect(this)");
    inputs_.push_back(&input);
    input.pSource_ = this;
    input.pData_ = pData_;
    // The data is in place before the input is told of it.
    input.setBoundData(pData_.get());
    input.dataChanged();
}

void OutputConnector::disconnect(InputConnector& input) {
    // An input that is not connected here is left untouched.
    if (!std::erase(inputs_, &input)) return;
    input.pSource_ = nullptr;
    input.detach();
}

void OutputConnector::dataChanged() {
    // A node may answer by connecting or disconnecting.
    for (std::size_t i = 0; i < inputs_.size(); ++i) inputs_[i]->dataChanged();
}

}  // namespace Tarn::DataFlow
