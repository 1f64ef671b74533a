#pragma once

#include <typeinfo>

#include "platform/core/Containers.h"
#include "platform/core/Pointers.h"

namespace Tarn::DataFlow {

class Node;
class OutputConnector;

/// One end of a link between nodes.
class Connector {
public:
    virtual ~Connector();
    Connector(const Connector&) = delete;
    Connector& operator=(const Connector&) = delete;

    /// The type of the data that passes.
    virtual const std::type_info& type() const = 0;
    virtual void setBoundData(const void* pData) { pBoundData_ = pData; }

    const TarnString& name() const { return name_; }
    Node* owner() const { return pOwner_; }
    const void* boundData() const { return pBoundData_; }

protected:
    Connector(TarnString name, Node* pOwner) : name_(std::move(name)), pOwner_(pOwner) {}

private:
    TarnString name_;
    Node* pOwner_;
    const void* pBoundData_ = nullptr;
};

class InputConnector : public Connector {
public:
    ~InputConnector() override;

    virtual void dataChanged() = 0;
    /// Lets go of the data; no output may be connected.
    virtual void unbind() = 0;
    /// Whether this input is free and takes the output's type.
    virtual bool canConnect(const OutputConnector* pOutput) const;
    /// Called once the output has gone.
    virtual void detach() = 0;

    bool bound() const { return pSource_ != nullptr; }

protected:
    using Connector::Connector;

    /// A share of the connected output's data.
    SharedPtr<const void> pData_;

private:
    friend class OutputConnector;
    OutputConnector* pSource_ = nullptr;
};

/// Offers one shared value to any number of inputs.
class OutputConnector : public Connector {
public:
    template <class T>
    OutputConnector(TarnString name, Node* pOwner, SharedPtr<T> pData)
        : Connector(std::move(name), pOwner), type_(typeid(T)), pData_(std::move(pData)) {
        Connector::setBoundData(pData_.get());
    }
    ~OutputConnector() override;

    const std::type_info& type() const override { return type_; }

    /// Binds the input to the data and tells it so.
    void connect(InputConnector& input);
    void disconnect(InputConnector& input);
    /// Tells every connected input that the data has a new value.
    void dataChanged();

private:
    friend class InputConnector;
    const std::type_info& type_;
    SharedPtr<const void> pData_;
    TarnVector<InputConnector*> inputs_;
};

}  // namespace Tarn::DataFlow
