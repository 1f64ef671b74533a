/*
 * Implements the variable records and the list types that hold them. The lists tell records apart
 * by address and not by name, so two variables with the same name can stand side by side.
 * UniqueParameterDataList switches from searching to an index as it grows, while
 * NamedParameterDataList maps each name to the position of its first record. In both, the vector
 * alone decides the order, and the lookup structure has to be kept in step with it. The rest
 * copies records for a fresh analysis and prints them.
 */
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

// Orders by name alone, so a ParameterDataSet takes two different records with the same name for
// equals and keeps only the one inserted first.
bool ParameterDataNameLess::operator()(const ParameterDataPtr& pThing1, const ParameterDataPtr& pThing2) const {
    TARN_CHECK(pThing1 && pThing2, "pThing1 && pThing2");
    return pThing1->name() < pThing2->name();
}

bool addUnique(ParameterDataList& list, const ParameterDataPtr& pRecord) {
    if (std::ranges::find(list, pRecord) != list.end()) return false;
    list.push_back(pRecord);
    return true;
}

namespace {

/// Beyond this many records, a search costs more than an index.
constexpr std::size_t kLongestSearched = 16;

}  // namespace

// An empty index means that none has been built yet, not that the list is empty, so the records
// themselves must be searched then.
bool UniqueParameterDataList::contains(const ParameterDataPtr& pRecord) const {
    if (index_.empty()) return std::ranges::find(records_, pRecord) != records_.end();
    return index_.contains(pRecord.get());
}

bool UniqueParameterDataList::add(const ParameterDataPtr& pRecord) {
    if (contains(pRecord)) return false;
    records_.push_back(pRecord);
    if (!index_.empty()) {
        index_.insert(pRecord.get());
    } else if (records_.size() > kLongestSearched) {
        // The 17th record triggers this, and all 17 go in at once, because contains() trusts a
        // non-empty index completely. After addAll() the list may already be far longer without an
        // index; the next add() then indexes the whole of it.
        for (const ParameterDataPtr& p : records_) index_.insert(p.get());
    }
    return true;
}

// Each list holds a record once, so only the records that were here before can repeat one of `more`. Without an
// index, a sorted copy of their addresses answers for them where they are many: a function's reach is merged once
// from each callee, and indexing every reach would cost more than the merges.
void UniqueParameterDataList::addAll(const UniqueParameterDataList& more) {
    if (!index_.empty()) {
        for (const ParameterDataPtr& pRecord : more.records_) {
            // The insertion doubles as the test: it fails for a record that is already indexed, so
            // index and list grow together.
            if (index_.insert(pRecord.get()).second) records_.push_back(pRecord);
        }
        return;
    }
    const std::size_t nBefore = records_.size();
    if (nBefore <= kLongestSearched) {
        for (const ParameterDataPtr& pRecord : more.records_) {
            // Computed anew on each pass, since push_back may reallocate the vector and invalidate
            // iterators. Only the first nBefore records are searched, not the ones appended by
            // this loop.
            const auto before = records_.begin() + static_cast<std::ptrdiff_t>(nBefore);
            if (std::find(records_.begin(), before, pRecord) == before) records_.push_back(pRecord);
        }
        return;
    }
    TarnVector<const ParameterData*> present;
    present.reserve(nBefore);
    for (const ParameterDataPtr& pRecord : records_) present.push_back(pRecord.get());
    std::ranges::sort(present);
    for (const ParameterDataPtr& pRecord : more.records_) {
        if (!std::ranges::binary_search(present, pRecord.get())) records_.push_back(pRecord);
    }
}

ParameterDataPtr findByName(const ParameterDataList& list, std::string_view name) {
    const auto found = std::ranges::find_if(list, [&](const auto& pRecord) { return pRecord->name() == name; });
    return found != list.end() ? *found : nullptr;
}

ParameterDataPtr NamedParameterDataList::find(std::string_view name) const {
    const auto found = firstOfName_.find(name);
    return found != firstOfName_.end() ? records_[found->second] : nullptr;
}

void NamedParameterDataList::add(const ParameterDataPtr& pRecord) {
    // Must come before push_back, while size() is still the position that the record is about to
    // take. A later namesake leaves the entry alone, so find() keeps giving the first one. The key
    // is a view into the record's own name, which stays valid because the list then holds the
    // record.
    firstOfName_.try_emplace(pRecord->name(), records_.size());
    records_.push_back(pRecord);
}

// Only a record of the same name can be this one, and namesakes are rare, so they are searched.
bool NamedParameterDataList::addUnique(const ParameterDataPtr& pRecord) {
    if (const auto found = firstOfName_.find(pRecord->name()); found != firstOfName_.end()) {
        // No record before the first of that name can match, so the search starts there.
        if (std::find(records_.begin() + found->second, records_.end(), pRecord) != records_.end()) return false;
    }
    add(pRecord);
    return true;
}

ParameterDataList unsampledCopies(const ParameterDataList& list) {
    ParameterDataList copies;
    for (const ParameterDataPtr& p : list) {
        // The sampler type is left out and falls back to SAMPLER_NONE, and the flag for sampling
        // away from outCoord() starts false again; the id and the qualifier carry over.
        copies.push_back(makeShared<ParameterData>(p->name(), p->aliasedName(), p->type(), p->id(), p->qualifier(),
                                                   p->classification()));
    }
    return copies;
}

std::ostream& printParameterQualifier(std::ostream& out, ParameterData::ParameterQualifier qualifier) {
    // Indexed by the enumerator's value, so the names must keep the order of the enum. A value
    // past the end prints as "QUALIFIER_undefined".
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
