#pragma once

#include "tarnir/model/types/Type.h"
#include "tarnir/model/values/Value.h"

namespace Tarn::DazedIdarodar::ir {

// A payload (AtomicValue, VectorValue, MatrixValue) is immutable literal data. A constant wraps a payload as an
// operand. Constants are never shared: each `create` makes a new one.

class AtomicValue {
public:
    static SharedPtr<AtomicValue> createInt(int value);
    static SharedPtr<AtomicValue> createFloat(float value);
    static SharedPtr<AtomicValue> createBool(bool value);

    /// Each throws unless the scalar is of its type.
    int getInt() const;
    float getFloat() const;
    bool getBool() const;

    const AtomicTypePtr& type() const { return pType_; }

    void serialize(std::ostream& out, bool bWithType) const;

private:
    friend struct Tarn::Construct;
    explicit AtomicValue(PrimitiveType primitiveType) : pType_(AtomicType::create(primitiveType)) {}

    int intValue_ = 0;
    float floatValue_ = 0;
    bool boolValue_ = false;
    AtomicTypePtr pType_;
};

using AtomicValuePtr = SharedPtr<AtomicValue>;

class VectorValue {
public:
    static SharedPtr<VectorValue> create(TarnVector<AtomicValuePtr> elements);
    static SharedPtr<VectorValue> create(const AtomicValuePtr& pElement, std::size_t count);

    const TarnVector<AtomicValuePtr>& elements() const { return elements_; }
    auto beginElements() const { return elements_.begin(); }
    auto endElements() const { return elements_.end(); }
    const AtomicValuePtr& getElement(std::size_t index) const;

    const SharedPtr<VectorType>& type() const { return pType_; }

    void serialize(std::ostream& out, const SerializationContextPtr& pContext) const;

private:
    friend struct Tarn::Construct;
    explicit VectorValue(TarnVector<AtomicValuePtr> elements);

    TarnVector<AtomicValuePtr> elements_;
    SharedPtr<VectorType> pType_;
};

class MatrixValue {
public:
    using Columns = TarnVector<TarnVector<float>>;

    static SharedPtr<MatrixValue> create(Columns columns);

    const Columns& elements() const { return elements_; }
    float element(std::size_t col, std::size_t row) const;

    const SharedPtr<MatrixType>& type() const { return pType_; }

    void serialize(std::ostream& out, const SerializationContextPtr& pContext) const;

private:
    friend struct Tarn::Construct;
    explicit MatrixValue(Columns columns);

    Columns elements_;
    SharedPtr<MatrixType> pType_;
};

std::ostream& operator<<(std::ostream& out, const VectorValue& value);
std::ostream& operator<<(std::ostream& out, const MatrixValue& value);

class ConstantValue : public Value {
public:
    static bool hasKind(Kind kind) {
        return kind == Kind::ConstantAtomic || kind == Kind::ConstantVector || kind == Kind::ConstantMatrix;
    }

    void calculateEffectiveOperandVector(ValueVector& operands) override { operands.clear(); }

protected:
    ConstantValue(Kind kind, const TarnString& root, TypePtr pType, const ModulePtr& pModule);
};

class ConstantAtomicValue : public ConstantValue {
public:
    static constexpr Kind kKind = Kind::ConstantAtomic;

    static SharedPtr<ConstantAtomicValue> createIntConstant(int value, const ModulePtr& pContainingModule);
    static SharedPtr<ConstantAtomicValue> createFloatConstant(float value, const ModulePtr& pContainingModule);
    static SharedPtr<ConstantAtomicValue> createBoolConstant(bool value, const ModulePtr& pContainingModule);
    static SharedPtr<ConstantAtomicValue> create(const AtomicValuePtr& pValue, const ModulePtr& pContainingModule);

    const AtomicValuePtr& value() const { return pValue_; }

private:
    friend struct Tarn::Construct;
    ConstantAtomicValue(const AtomicValuePtr& pValue, const char* suffix, const ModulePtr& pModule);

    static SharedPtr<ConstantAtomicValue> createNamed(const AtomicValuePtr& pValue, const char* suffix,
                                                      const ModulePtr& pContainingModule);

    AtomicValuePtr pValue_;
};

class ConstantVectorValue : public ConstantValue {
public:
    static constexpr Kind kKind = Kind::ConstantVector;

    static SharedPtr<ConstantVectorValue> create(const SharedPtr<VectorValue>& pValue,
                                                 const ModulePtr& pContainingModule);

    const SharedPtr<VectorValue>& value() const { return pValue_; }

private:
    friend struct Tarn::Construct;
    ConstantVectorValue(const SharedPtr<VectorValue>& pValue, const ModulePtr& pModule);

    SharedPtr<VectorValue> pValue_;
};

class ConstantMatrixValue : public ConstantValue {
public:
    static constexpr Kind kKind = Kind::ConstantMatrix;

    static SharedPtr<ConstantMatrixValue> create(const SharedPtr<MatrixValue>& pValue,
                                                 const ModulePtr& pContainingModule);

    const SharedPtr<MatrixValue>& value() const { return pValue_; }

private:
    friend struct Tarn::Construct;
    ConstantMatrixValue(const SharedPtr<MatrixValue>& pValue, const ModulePtr& pModule);

    SharedPtr<MatrixValue> pValue_;
};

}  // namespace Tarn::DazedIdarodar::ir
