#include "common/TType.h"

#include <climits>
#include <ostream>

#include "common/NumberText.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

struct BasicTypeRow {
    const char* enumerator;
    const char* text;
    const char* mangled;
};

constexpr BasicTypeRow kBasicTypes[] = {
    {"EbtVoid", "void", ""},         {"EbtFloat", "float", "f"},         {"EbtInt", "int", "i"},
    {"EbtBool", "bool", "b"},        {"EbtStruct", "structure", ""},     {"EbtRegion", "region", "r"},
    {"EbtImageRef", "imageRef", ""}, {"EbtAddress", "unknown type", ""},
};

const BasicTypeRow& rowOf(TBasicType type) {
    static constexpr BasicTypeRow kUnknown{"UNKNOWN", "unknown type", ""};
    return static_cast<std::size_t>(type) < std::size(kBasicTypes) ? kBasicTypes[type] : kUnknown;
}

constexpr const char* kQualifiers[] = {
    "Temporary",        "Global",     "const",  "attribute", "varying",   "varying",   "uniform", "global parameter",
    "global dependent", "input",      "output", "in",        "out",       "inout",     "const",   "Position",
    "PointSize",        "ClipVertex", "Face",   "FragCoord", "FragColor", "FragDepth",
};
static_assert(std::size(kQualifiers) == EvqFragDepth + 1);

}  // namespace

const char* getQualifierString(TQualifier qualifier) {
    return static_cast<std::size_t>(qualifier) < std::size(kQualifiers) ? kQualifiers[qualifier] : "unknown qualifier";
}

std::ostream& operator<<(std::ostream& out, TBasicType type) {
    return out << rowOf(type).enumerator;
}

TType::TType(const TarnString& structureName) : TType(EbtStruct) {
    setTypeName(structureName);
}

TType::TType(const TPublicType& type) : TType(type.type, type.qualifier, type.size, type.matrix, type.array) {
    arraySize_ = type.arraySize;
    bSampler_ = type.sampler;
}

void TType::copyType(const TType& other) {
    *this = other;
    pArrayInformationType_ = nullptr;
    for (auto* pName : {&pFieldName_, &pMangledName_, &pTypeName_})
        if (*pName) *pName = makeShared<TarnString>(**pName);
}

SharedPtr<TType> TType::clone() const {
    auto pClone = makeShared<TType>();
    pClone->copyType(*this);
    return pClone;
}

int TType::getObjectSize() const {
    const long long elements = bArray_ ? std::max(arraySize_, maxArraySize_) : 1;
    return static_cast<int>(std::min<long long>(elements * getInstanceSize(), INT_MAX));
}

void TType::setType(TBasicType type, int size, bool bMatrix) {
    type_ = type;
    size_ = size;
    bMatrix_ = bMatrix;
}

void TType::setType(TBasicType type, int size, bool bMatrix, bool bArray, int arraySize) {
    setType(type, size, bMatrix);
    bArray_ = bArray;
    arraySize_ = arraySize;
}

void TType::setArraySize(int size) {
    bArray_ = true;
    arraySize_ = size;
}

void TType::clearArrayness() {
    bArray_ = false;
    arraySize_ = maxArraySize_ = 0;
}

const TarnString& TType::getTypeName() const {
    TARN_CHECK(pTypeName_, "typeName");
    return *pTypeName_;
}

void TType::setTypeName(const TarnString& name) {
    pTypeName_ = makeShared<TarnString>(name);
}

const TarnString& TType::getFieldName() const {
    TARN_CHECK(pFieldName_, "fieldName");
    return *pFieldName_;
}

void TType::setFieldName(const TarnString& name) {
    pFieldName_ = makeShared<TarnString>(name);
}

const TarnString& TType::getMangledName() const {
    if (!pMangledName_) {
        TarnString name;
        buildMangledName(name);
        pMangledName_ = makeShared<TarnString>(std::move(name += ';'));
    }
    return *pMangledName_;
}

void TType::buildMangledName(TarnString& out) const {
    out += isMatrix() ? "m" : isSampler() ? "s" : isVector() ? "v" : "";
    out += rowOf(type_).mangled;
    out += static_cast<char>('0' + size_);
    if (bArray_) out += '[' + toText(arraySize_) + ']';
}

const char* TType::getBasicString(TBasicType type) {
    return rowOf(type).text;
}

TarnString TType::getCompleteString() const {
    TarnString text;
    if (qualifier_ != EvqTemporary && qualifier_ != EvqGlobal) text.append(getQualifierString()).append(" ");
    if (bArray_) text += "array of ";
    if (bSampler_) text += "sampler of ";
    const TarnString size = toText(getNominalSize());
    if (bMatrix_) text += size + "X" + size + " matrix of ";
    if (isVector()) text += size + "-component vector of ";
    return text + getBasicString();
}

}  // namespace Tarn::DazedIdarodar
