#pragma once

#include <iosfwd>

#include "common/Type.h"
#include "platform/core/Containers.h"
#include "platform/core/Pointers.h"

namespace Tarn::DazedIdarodar {

/// What the analyses know about one variable: a kernel parameter, dependent, image, local or function parameter.
/// A kernel's records are shared between all the lists that mention them.
class ParameterData {
public:
    enum ParameterQualifier : unsigned {
        QUALIFIER_IN,
        QUALIFIER_OUT,
        QUALIFIER_INOUT,
        QUALIFIER_INREASSIGNED,  ///< An in parameter that its function assigns to.
    };

    enum ParameterClassification : unsigned {
        CLASSIFICATION_DEPENDENT,
        CLASSIFICATION_GLOBAL,  ///< A kernel parameter or input image.
        CLASSIFICATION_LOCAL,
        CLASSIFICATION_OUTPUTPIXEL,
        CLASSIFICATION_NORMAL,         ///< A function parameter.
        CLASSIFICATION_REWRITTEN = 6,  ///< A global that a rewrite of the tree introduced; prints as undefined.
    };

    enum SamplerType { SAMPLER_NONE, SAMPLER_LINEAR, SAMPLER_NEAREST };

    /// The id of a record that no symbol of the tree stands for.
    static constexpr int kNoId = -1;

    ParameterData(TarnString name, TarnString aliasedName, const Type& type, int id, ParameterQualifier qualifier,
                  ParameterClassification classification, SamplerType samplerType = SAMPLER_NONE);

    const TarnString& name() const { return name_; }
    /// The source's name for a variable that the analysis gives a fixed one.
    const TarnString& aliasedName() const { return aliasedName_; }
    const Type& type() const { return type_; }
    ParameterQualifier qualifier() const { return qualifier_; }
    ParameterClassification classification() const { return classification_; }
    int id() const { return id_; }
    SamplerType samplerType() const { return samplerType_; }
    /// Whether per-pixel code may sample the image anywhere but at outCoord(), the pixel that it writes.
    bool sampledAwayFromOutCoord() const { return bSampledAwayFromOutCoord_; }

    void setQualifier(ParameterQualifier qualifier) { qualifier_ = qualifier; }

private:
    friend class FunctionData;

    TarnString name_;
    TarnString aliasedName_;
    Type type_;
    ParameterQualifier qualifier_;
    ParameterClassification classification_;
    int id_;
    SamplerType samplerType_;
    bool bSampledAwayFromOutCoord_ = false;
};

using ParameterDataPtr = SharedPtr<ParameterData>;
using ParameterDataList = TarnVector<ParameterDataPtr>;

struct ParameterDataNameLess {
    bool operator()(const ParameterDataPtr& pThing1, const ParameterDataPtr& pThing2) const;
};

using ParameterDataSet = TarnSet<ParameterDataPtr, ParameterDataNameLess>;

/// Appends `pRecord` unless the list holds that very record; returns whether it did.
bool addUnique(ParameterDataList& list, const ParameterDataPtr& pRecord);

/// Records in the order first added, each once. A long one that grows a record at a time keeps an index of them
/// beside it, so that filling it stays linear in a function that uses thousands of variables; the index only says
/// whether a record is there, never in what order.
class UniqueParameterDataList {
public:
    const ParameterDataList& records() const { return records_; }
    bool contains(const ParameterDataPtr& pRecord) const;
    /// Appends `pRecord` unless the list holds that very record; returns whether it did.
    bool add(const ParameterDataPtr& pRecord);
    /// Appends the records of `more` that the list lacks, in their order.
    void addAll(const UniqueParameterDataList& more);

private:
    ParameterDataList records_;
    /// Empty until the list is too long to search, and complete from then on.
    TarnHashSet<const ParameterData*> index_;
};

/// The first record of that name, or null.
ParameterDataPtr findByName(const ParameterDataList& list, std::string_view name);

/// Records in the order added, with the first of each name at hand: a kernel may declare thousands of variables, and
/// its analysis looks one up at every use.
class NamedParameterDataList {
public:
    const ParameterDataList& records() const { return records_; }
    /// The first record of that name, or null.
    ParameterDataPtr find(std::string_view name) const;
    void add(const ParameterDataPtr& pRecord);
    /// Adds `pRecord` unless the list holds that very record; returns whether it did.
    bool addUnique(const ParameterDataPtr& pRecord);

private:
    ParameterDataList records_;
    /// Where the first record of each name stands. The names are the records' own, which the list keeps alive.
    TarnHashMap<std::string_view, std::size_t> firstOfName_;
};

/// New records with the same contents, for another analysis to fill in how they are sampled.
ParameterDataList unsampledCopies(const ParameterDataList& list);

std::ostream& printParameterQualifier(std::ostream& out, ParameterData::ParameterQualifier qualifier);
std::ostream& printParameterClassification(std::ostream& out, ParameterData::ParameterClassification classification);
std::ostream& operator<<(std::ostream& out, const ParameterData& record);

/// Writes an empty line, the heading, and a line for each record.
void printSection(std::ostream& out, std::string_view heading, const ParameterDataList& list);

}  // namespace Tarn::DazedIdarodar
