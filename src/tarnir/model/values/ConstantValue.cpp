#include "tarnir/model/values/ConstantValue.h"

#include "platform/core/Exceptions.h"
#include "tarnir/model/Module.h"
#include "tarnir/model/VKIRConstants.h"

namespace Tarn::DazedIdarodar::ir {

AtomicValuePtr AtomicValue::createInt(int value) {
    auto pValue = makeShared<AtomicValue>(PrimitiveType::Int);
    pValue->intValue_ = value;
    return pValue;
}

AtomicValuePtr AtomicValue::createFloat(float value) {
    auto pValue = makeShared<AtomicValue>(PrimitiveType::Float);
    pValue->floatValue_ = value;
    return pValue;
}

AtomicValuePtr AtomicValue::createBool(bool value) {
    auto pValue = makeShared<AtomicValue>(PrimitiveType::Bool);
    pValue->boolValue_ = value;
    return pValue;
}

int AtomicValue::getInt() const {
    TARN_CHECK(pType_->isAtomicInt(), "pType_->isAtomicInt()");
    return intValue_;
}

float AtomicValue::getFloat() const {
    TARN_CHECK(pType_->isAtomicFloat(), "pType_->isAtomicFloat()");
    return floatValue_;
}

bool AtomicValue::getBool() const {
    TARN_CHECK(pType_->isAtomicBool(), "pType_->isAtomicBool()");
    return boolValue_;
}

VectorValue::VectorValue(TarnVector<AtomicValuePtr> elements)
    : elements_(std::move(elements)), pType_(VectorType::create(elements_.front()->type(), elements_.size())) {}

SharedPtr<VectorValue> VectorValue::create(TarnVector<AtomicValuePtr> elements) {
    TARN_CHECK(!elements.empty(), "Zero length vectors not permitted");
    for (const AtomicValuePtr& pElement : elements) {
        TARN_CHECK(pElement && *pElement->type() == *elements.front()->type(),
                   "Inconsistent types in initialization vector");
    }
    return makeShared<VectorValue>(std::move(elements));
}

SharedPtr<VectorValue> VectorValue::create(const AtomicValuePtr& pElement, std::size_t count) {
    return create(TarnVector<AtomicValuePtr>(count, pElement));
}

const AtomicValuePtr& VectorValue::getElement(std::size_t index) const {
    TARN_CHECK(index < elements_.size(), "index < elements_.size()");
    return elements_[index];
}

MatrixValue::MatrixValue(Columns columns)
    : elements_(std::move(columns)), pType_(MatrixType::create(elements_.size(), elements_.front().size())) {
    for (const TarnVector<float>& column : elements_) {
        TARN_CHECK(column.size() == pType_->rowDim(), "Row dimension in type and initializer vector inconsistent");
    }
}

SharedPtr<MatrixValue> MatrixValue::create(Columns columns) {
    TARN_CHECK(!columns.empty(), "Column dimemsion must be > 0");
    return makeShared<MatrixValue>(std::move(columns));
}

float MatrixValue::element(std::size_t col, std::size_t row) const {
    TARN_CHECK(col < pType_->columnDim() && row < pType_->rowDim(),
               "pType_ && (col < pType_->columnDim()) && (row < pType_->rowDim())");
    return elements_[col][row];
}

ConstantValue::ConstantValue(Kind kind, const TarnString& root, TypePtr pType, const ModulePtr& pModule)
    : Value(kind, pModule->generateIdentifier(root), std::move(pType), pModule) {}

ConstantAtomicValue::ConstantAtomicValue(const AtomicValuePtr& pValue, const char* suffix, const ModulePtr& pModule)
    : ConstantValue(kKind, TarnString(VKIRConstants::constant_) + suffix, pValue->type(), pModule), pValue_(pValue) {}

SharedPtr<ConstantAtomicValue> ConstantAtomicValue::createNamed(const AtomicValuePtr& pValue, const char* suffix,
                                                                const ModulePtr& pContainingModule) {
    TARN_CHECK(pContainingModule, "pContainingModule");
    return makeIn<ConstantAtomicValue>(pContainingModule, pValue, suffix, pContainingModule);
}

SharedPtr<ConstantAtomicValue> ConstantAtomicValue::createIntConstant(int value, const ModulePtr& pContainingModule) {
    return createNamed(AtomicValue::createInt(value), VKIRConstants::suffixIntValueId_, pContainingModule);
}

SharedPtr<ConstantAtomicValue> ConstantAtomicValue::createFloatConstant(float value,
                                                                        const ModulePtr& pContainingModule) {
    return createNamed(AtomicValue::createFloat(value), VKIRConstants::suffixFloatValueId_, pContainingModule);
}

SharedPtr<ConstantAtomicValue> ConstantAtomicValue::createBoolConstant(bool value, const ModulePtr& pContainingModule) {
    return createNamed(AtomicValue::createBool(value), VKIRConstants::suffixBoolValueId_, pContainingModule);
}

SharedPtr<ConstantAtomicValue> ConstantAtomicValue::create(const AtomicValuePtr& pValue,
                                                           const ModulePtr& pContainingModule) {
    TARN_CHECK(pValue && pContainingModule, "pValue && pContainingModule");
    return createNamed(pValue, VKIRConstants::suffixAtomicValueId_, pContainingModule);
}

ConstantVectorValue::ConstantVectorValue(const SharedPtr<VectorValue>& pValue, const ModulePtr& pModule)
    : ConstantValue(kKind, VKIRConstants::anonConstantVectorIdRoot_, pValue->type(), pModule), pValue_(pValue) {}

SharedPtr<ConstantVectorValue> ConstantVectorValue::create(const SharedPtr<VectorValue>& pValue,
                                                           const ModulePtr& pContainingModule) {
    TARN_CHECK(pValue && pContainingModule, "pValue && pContainingModule");
    return makeIn<ConstantVectorValue>(pContainingModule, pValue, pContainingModule);
}

ConstantMatrixValue::ConstantMatrixValue(const SharedPtr<MatrixValue>& pValue, const ModulePtr& pModule)
    : ConstantValue(kKind, VKIRConstants::anonConstantVectorIdRoot_, pValue->type(), pModule), pValue_(pValue) {}

SharedPtr<ConstantMatrixValue> ConstantMatrixValue::create(const SharedPtr<MatrixValue>& pValue,
                                                           const ModulePtr& pContainingModule) {
    TARN_CHECK(pValue && pContainingModule, "pValue && pContainingModule");
    return makeIn<ConstantMatrixValue>(pContainingModule, pValue, pContainingModule);
}

}  // namespace Tarn::DazedIdarodar::ir
