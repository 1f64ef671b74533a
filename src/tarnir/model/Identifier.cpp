/*
 * Makes identifiers and checks that they are well formed. A scope counts suffixes by root and
 * versions by the finished name, so the suffix has to be settled before the version is drawn.
 */
#include "tarnir/model/Identifier.h"

#include "common/NumberText.h"
#include "platform/core/Exceptions.h"
#include "tarnir/model/Utils.h"

namespace Tarn::DazedIdarodar::ir {

Identifier::Identifier(TarnString scopeName, TarnString name, int version, bool isVersioned)
    : scopeName_(std::move(scopeName)), name_(std::move(name)), version_(version) {
    // The flag is not stored: later queries judge by the version alone, so the two must agree
    // here.
    TARN_CHECK(isVersioned ? version >= 0 : version == kNoVersion,
               "(isVersioned_ && (version_ >= 0)) || (!isVersioned_ && (version_ == -1))");
}

TarnString Identifier::fullName() const {
    TarnString text = scopeName_;
    if (!text.empty()) text += "::";
    text += name_;
    if (isVersioned()) text.append("-").append(toText(version_));
    return text;
}

Scope::Scope(const TarnString& scopeName) : scopeName_(scopeName) {
    TARN_CHECK(Utils::isGoodName(scopeName), "Utils::isGoodName(scopeName)");
}

Identifier Scope::generateIdentifier(const TarnString& root, bool versioned, bool unique) {
    TarnString name = root;
    if (unique) {
        name += '%';
        // Each decimal digit becomes a letter, so root "x" at count 12 gives "x%BC".
        for (const char digit : toText(nextSuffix_[root]++)) name += static_cast<char>(digit - '0' + 'A');
    }
    const int version = versioned ? nextVersion_[name]++ : Identifier::kNoVersion;
    return {scopeName_, std::move(name), version, versioned};
}

void Scope::clear() {
    // From here on, names given out earlier can come up again.
    nextVersion_.clear();
    nextSuffix_.clear();
}

}  // namespace Tarn::DazedIdarodar::ir
