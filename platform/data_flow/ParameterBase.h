#pragma once

#include <iosfwd>
#include <typeinfo>

#include "platform/core/Containers.h"
#include "platform/core/Pointers.h"

namespace Tarn::DataFlow {

class InputConnector;
class Node;

/// A named value of some type.
class ParameterBase {
public:
    virtual ~ParameterBase();
    ParameterBase(const ParameterBase&) = delete;
    ParameterBase& operator=(const ParameterBase&) = delete;

    virtual SharedPtr<ParameterBase> clone() const = 0;
    /// The type of the value.
    virtual const std::type_info& type() const = 0;
    /// An input of `pNode` that sets this parameter, which must outlive it.
    virtual UniquePtr<InputConnector> createInput(Node* pNode) = 0;
    virtual void print(std::ostream& out) const = 0;
    /// Takes the value of a parameter of the same value type.
    virtual void assign(const ParameterBase& other) = 0;
    virtual void resetToDefault() = 0;

    const TarnString& name() const { return name_; }
    const TarnString& description() const { return description_; }

    /// Whether the value has become a different one since `clearChanged`.
    bool hasChanged() const { return bChanged_; }
    void clearChanged() { bChanged_ = false; }
    /// Whether it ever has.
    bool wasEdited() const { return bEdited_; }

protected:
    ParameterBase(TarnString name, TarnString description)
        : name_(std::move(name)), description_(std::move(description)) {}

    void markChanged() { bChanged_ = bEdited_ = true; }

private:
    bool bChanged_ = false;
    bool bEdited_ = false;
    TarnString name_;
    TarnString description_;
};

using ParameterPtr = SharedPtr<ParameterBase>;

std::ostream& operator<<(std::ostream& out, const ParameterBase& parameter);

}  // namespace Tarn::DataFlow
