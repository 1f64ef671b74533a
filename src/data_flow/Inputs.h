#pragma once

#include "data_flow/Parameter.h"
#include "platform/core/Exceptions.h"
#include "platform/data_flow/Connectors.h"
#include "platform/data_flow/Node.h"

namespace Tarn::DataFlow {

/// An input that takes values of type `T`.
template <class T>
class InputTemplate : public InputConnector {
public:
    InputTemplate(const TarnString& name, Node* pNode) : InputConnector(name, pNode) {}

    const std::type_info& type() const override { return typeid(T); }
    void detach() override { unbind(); }

    void unbind() override {
        TARN_CHECK(!bound(), "!this->bound()");
        pData_.reset();
        setBoundData(nullptr);
    }

    /// Null while no output is connected.
    const T* data() const { return static_cast<const T*>(pData_.get()); }
};

/// An input that tells its node of every change.
template <class T>
class ConstInput : public InputTemplate<T> {
public:
    using InputTemplate<T>::InputTemplate;

    void dataChanged() override {
        if (this->owner()) this->owner()->inputChanged(this);
    }
};

/// An input that also hands each value on to the parameter that made it.
template <class T>
class ParameterInput : public ConstInput<T> {
public:
    void dataChanged() override {
        ConstInput<T>::dataChanged();
        TARN_CHECK(this->data(), "Enforce ptr != NULL");
        parameter_.setValue(*this->data());
    }

private:
    friend struct Tarn::Construct;
    ParameterInput(Parameter<T>& parameter, Node* pNode)
        : ConstInput<T>(parameter.name(), pNode), parameter_(parameter) {}

    Parameter<T>& parameter_;
};

}  // namespace Tarn::DataFlow
