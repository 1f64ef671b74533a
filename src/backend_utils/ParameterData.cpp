#include "backend_utils/ParameterData.h"

#include <algorithm>
#include <ostream>

#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

ParameterData::ParameterData(TarnString name, TarnString aliasedName, const Type& type, int id,
                             ParameterQualifier qualifier, ParameterClassification classification,
                             SamplerType samplerType)
    : name_(std::move(name)),
      aliasedName_(std::move(aliasedName)),
      type_(type),
      qualifier_(qualifier),
      classification_(classification),
      id_(id),
      samplerType_(samplerType) {}

bool ParameterDataNameLess::operator()(const ParameterDataPtr& pThing1, const ParameterDataPtr& pThing2) const {
    TARN_CHECK(pThing1 && pThing2, "pThing1 && pThing2");
    return pThing1->name() < pThing2->name();
}

bool addUnique(ParameterDataList& list, const ParameterDataPtr& pRecord) {
    if (std::ranges::find(list, pRecord) != list.end()) return false;
    list.push_back(pRecord);
    return true;
}

// Only the records that were there before can repeat one of `more`. Where they are many, a sorted copy of their
// addresses answers for them; the addresses only say whether a record is there, never where it goes.
void addAllUnique(ParameterDataList& list, const ParameterDataList& more) {
    constexpr std::size_t kLongestSearched = 16;
    const std::size_t nBefore = list.size();
    if (nBefore <= kLongestSearched) {
        for (const ParameterDataPtr& pRecord : more) {
            if (std::find(list.begin(), list.begin() + nBefore, pRecord) == list.begin() + nBefore)
                list.push_back(pRecord);
        }
        return;
    }
    TarnVector<const ParameterData*> present;
    present.reserve(nBefore);
    for (const ParameterDataPtr& pRecord : list) present.push_back(pRecord.get());
    std::ranges::sort(present);
    for (const ParameterDataPtr& pRecord : more) {
        if (!std::ranges::binary_search(present, pRecord.get())) list.push_back(pRecord);
    }
}

ParameterDataPtr findByName(const ParameterDataList& list, std::string_view name) {
    const auto found = std::ranges::find_if(list, [&](const auto& pRecord) { return pRecord->name() == name; });
    return found != list.end() ? *found : nullptr;
}

ParameterDataList unsampledCopies(const ParameterDataList& list) {
    ParameterDataList copies;
    for (const ParameterDataPtr& p : list) {
        copies.push_back(makeShared<ParameterData>(p->name(), p->aliasedName(), p->type(), p->id(), p->qualifier(),
                                                   p->classification()));
    }
    return copies;
}

std::ostream& printParameterQualifier(std::ostream& out, ParameterData::ParameterQualifier qualifier) {
    constexpr const char* kNames[] = {"IN", "OUT", "INOUT", "INREASSIGNED"};
    return out << "QUALIFIER_" << (qualifier < std::size(kNames) ? kNames[qualifier] : "undefined");
}

std::ostream& printParameterClassification(std::ostream& out, ParameterData::ParameterClassification classification) {
    constexpr const char* kNames[] = {"DEPENDENT", "GLOBAL", "LOCAL", "OUTPUTPIXEL", "NORMAL"};
    return out << "CLASSIFICATION_" << (classification < std::size(kNames) ? kNames[classification] : "undefined");
}

std::ostream& operator<<(std::ostream& out, const ParameterData& record) {
    out << record.name();
    if (!record.aliasedName().empty()) out << " a.k.a. \"" << record.aliasedName() << '"';
    out << "  " << record.type() << "  ";
    printParameterQualifier(out, record.qualifier()) << "  ";
    return printParameterClassification(out, record.classification());
}

void printSection(std::ostream& out, std::string_view heading, const ParameterDataList& list) {
    out << '\n' << heading << ":\n";
    for (const ParameterDataPtr& pRecord : list) out << *pRecord << '\n';
}

}  // namespace Tarn::DazedIdarodar
