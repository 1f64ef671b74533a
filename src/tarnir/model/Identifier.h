#pragma once

#include "tarnir/model/Forward.h"

namespace Tarn::DazedIdarodar::ir {

/// The name of a value: scope, name and, in SSA form, a version. Distinct values may bear equal identifiers.
class Identifier {
public:
    static constexpr int kNoVersion = -1;

    Identifier() = default;
    Identifier(TarnString scopeName, TarnString name, int version = kNoVersion, bool isVersioned = false);

    const TarnString& scopeName() const { return scopeName_; }
    const TarnString& name() const { return name_; }
    int version() const { return version_; }
    bool isVersioned() const { return version_ != kNoVersion; }

    /// "scope::name-version", without the parts that are absent.
    TarnString fullName() const;

    void serialize(std::ostream& out, const SerializationContextPtr& pContext) const;

    friend bool operator==(const Identifier&, const Identifier&) = default;
    friend auto operator<=>(const Identifier&, const Identifier&) = default;

private:
    TarnString scopeName_;
    TarnString name_;
    int version_ = kNoVersion;
};

std::ostream& operator<<(std::ostream& out, const Identifier& id);

/// Hands out the identifiers of a module or a function.
class Scope {
public:
    Scope() = default;
    explicit Scope(const TarnString& scopeName);

    /// `unique` appends "%" and the root's next count in letters ("%A", "%B", ... "%BA"); `versioned` gives the
    /// resulting name its next version, from 0. With neither, a root always yields the same identifier.
    Identifier generateIdentifier(const TarnString& root, bool versioned, bool unique);

    /// Forgets every counter.
    void clear();

private:
    TarnString scopeName_;
    TarnHashMap<TarnString, int> nextVersion_;
    TarnHashMap<TarnString, int> nextSuffix_;
};

}  // namespace Tarn::DazedIdarodar::ir
