#include "parser/SymbolTable.h"

#include <algorithm>
#include <ostream>

#include "common/NumberText.h"

namespace Tarn::DazedIdarodar {

namespace {

/// Calls `visit` for each overload of a function until it returns true, and says whether it did. A function's key is
/// its name, "(" and more, so the overloads stand together.
template <class Visit>
bool anyOverload(const TarnMap<TarnString, TSymbolPtr>& symbols, std::string_view name, Visit visit) {
    const TarnString prefix = TarnString(name) + '(';
    for (auto i = symbols.lower_bound(prefix); i != symbols.end() && i->first.starts_with(prefix); ++i) {
        if (i->second->isFunction() && visit(static_cast<TFunction&>(*i->second))) return true;
    }
    return false;
}

}  // namespace

TVariablePtr TVariable::create(TarnString name, const TType& type, TSourceLoc loc) {
    return makeShared<TVariable>(std::move(name), type, loc);
}

const ConstUnionArrayPtr& TVariable::getConstantValues() {
    if (!pValues_) pValues_ = createConstUnionArray(type_.getObjectSize());
    return pValues_;
}

void TVariable::addMetadata(const Metadata& entries) {
    metadata_.insert(metadata_.end(), entries.begin(), entries.end());
}

void TVariable::dump(std::ostream& out) const {
    out << name_ << ": " << type_.getQualifierString() << ' ' << type_.getBasicString()
        << (type_.isArray() ? "[0]" : "") << " (" << toText(loc_.line) << ")\n";
}

TSymbolPtr TVariable::clone() const {
    const TVariablePtr pCopy = makeShared<TVariable>(*this);
    pCopy->type_.copyType(type_);
    pCopy->pArrayInformationType_ = nullptr;
    if (pValues_) pCopy->pValues_ = makeShared<ConstUnionArray>(*pValues_);
    return pCopy;
}

TFunction::TFunction(TarnString name, const TType& returnType, TOperator op)
    : TSymbol(std::move(name)), returnType_(returnType), mangledName_(name_ + '('), op_(op) {}

TFunctionPtr TFunction::create(TarnString name, const TType& returnType, TOperator op) {
    return makeShared<TFunction>(std::move(name), returnType, op);
}

void TFunction::setName(TarnString name) {
    mangledName_.replace(0, name_.size(), name);
    name_ = std::move(name);
}

void TFunction::addParameter(TParameter parameter) {
    // Not the type's cached code, which goes stale when a copy of the type is reshaped.
    parameter.type.buildMangledName(mangledName_);
    mangledName_ += ';';
    parameters_.push_back(std::move(parameter));
}

bool TFunction::acceptsParameter(const TParameter& parameter) const {
    using enum SpecialFunctionKind;
    const bool bRegionFunction =
        specialFunctionKind_ == needed || specialFunctionKind_ == changed || specialFunctionKind_ == generated;
    const TQualifier qualifier = parameter.type.getQualifier();
    return !bRegionFunction || (qualifier != EvqOut && qualifier != EvqInOut);
}

void TFunction::dump(std::ostream& out) const {
    out << name_ << ": " << returnType_.getBasicString() << ' ' << mangledName_ << '\n';
}

TSymbolPtr TFunction::clone() const {
    return makeShared<TFunction>(*this);
}

TVariablePtr castSymbolToVariable(const TSymbolPtr& pSymbol) {
    return pSymbol && pSymbol->isVariable() ? static_pointer_cast<TVariable>(pSymbol) : nullptr;
}

TFunctionPtr castSymbolToFunction(const TSymbolPtr& pSymbol) {
    return pSymbol && pSymbol->isFunction() ? static_pointer_cast<TFunction>(pSymbol) : nullptr;
}

std::ostream& operator<<(std::ostream& out, const TSymbol& symbol) {
    symbol.dump(out);
    return out;
}

std::ostream& operator<<(std::ostream& out, const TarnVector<TSymbolPtr>& symbols) {
    for (const TSymbolPtr& pSymbol : symbols) out << *pSymbol << '\n';
    return out;
}

bool TSymbolTableLevel::insert(const TSymbolPtr& pSymbol) {
    return symbols_.try_emplace(pSymbol->getMangledName(), pSymbol).second;
}

TSymbolPtr TSymbolTableLevel::find(const TarnString& key) const {
    const auto i = symbols_.find(key);
    return i != symbols_.end() ? i->second : nullptr;
}

bool TSymbolTableLevel::hasFunctionName(const TarnString& name) const {
    return anyOverload(symbols_, name, [](const TFunction&) { return true; });
}

void TSymbolTableLevel::relateToOperator(std::string_view name, TOperator op) {
    anyOverload(symbols_, name, [op](TFunction& function) {
        function.relateToOperator(op);
        return false;
    });
}

TarnVector<TSymbolPtr> TSymbolTableLevel::getSymbols() const {
    TarnVector<TSymbolPtr> symbols;
    symbols.reserve(symbols_.size());
    for (const auto& [key, pSymbol] : symbols_) symbols.push_back(pSymbol);
    return symbols;
}

void TSymbolTable::push() {
    levels_.push_back(makeShared<TSymbolTableLevel>());
}

void TSymbolTable::pop() {
    if (!levels_.empty()) levels_.pop_back();
}

bool TSymbolTable::insert(const TSymbolPtr& pSymbol) {
    pSymbol->setUniqueId(++uniqueId_);
    return levels_.back()->insert(pSymbol);
}

TSymbolPtr TSymbolTable::find(const TarnString& key, bool* pbBuiltIn, bool* pbSameScope) const {
    int level = nLevels();
    TSymbolPtr pSymbol;
    while (!pSymbol && level > kBuiltInLevel) pSymbol = levels_[--level]->find(key);
    if (pbBuiltIn) *pbBuiltIn = level == kBuiltInLevel;
    if (pbSameScope) *pbSameScope = level == nLevels() - 1;
    return pSymbol;
}

bool TSymbolTable::hasSymbol(const TarnString& name) const {
    return std::ranges::any_of(levels_, [&](const auto& pLevel) { return pLevel->hasFunctionName(name); });
}

bool insertImportedSymbol(TSymbolTable& table, const TSymbolPtr& pSymbol) {
    return table.level(TSymbolTable::kImportLevel).insert(pSymbol);
}

}  // namespace Tarn::DazedIdarodar
