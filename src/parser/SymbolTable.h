#pragma once

#include <iosfwd>
#include <string_view>
#include <utility>

#include "common/ConstUnion.h"
#include "common/ParserMetadataEntry.h"
#include "common/TOperator.h"
#include "common/TType.h"
#include "platform/core/Containers.h"
#include "platform/core/Pointers.h"

namespace Tarn::DazedIdarodar {

class TFunction;
class TSymbol;
class TVariable;
using TFunctionPtr = SharedPtr<TFunction>;
using TSymbolPtr = SharedPtr<TSymbol>;
using TVariablePtr = SharedPtr<TVariable>;

/// A named entity of a source. Symbols are shared between tables, front ends and function libraries.
class TSymbol {
public:
    virtual ~TSymbol() = default;

    const TarnString& getName() const { return name_; }
    /// The key in the symbol table.
    virtual const TarnString& getMangledName() const { return name_; }

    int getUniqueId() const { return uniqueId_; }
    void setUniqueId(int id) { uniqueId_ = id; }

    virtual bool isFunction() const { return false; }
    virtual bool isVariable() const { return false; }

    virtual void dump(std::ostream& out) const = 0;
    virtual TSymbolPtr clone() const = 0;

protected:
    explicit TSymbol(TarnString name) : name_(std::move(name)) {}

    TarnString name_;

private:
    int uniqueId_ = 0;
};

class TVariable final : public TSymbol {
public:
    static TVariablePtr create(TarnString name, const TType& type, TSourceLoc loc);

    bool isVariable() const override { return true; }
    void dump(std::ostream& out) const override;
    TSymbolPtr clone() const override;

    TType& getType() { return type_; }
    const TType& getType() const { return type_; }
    TSourceLoc sourceLoc() const { return loc_; }

    /// The values of a constant; the first call makes room for them.
    const ConstUnionArrayPtr& getConstantValues();
    void setConstantValues(ConstUnionArrayPtr pValues) { pValues_ = std::move(pValues); }

    const Metadata& metadata() const { return metadata_; }
    void addMetadata(const Metadata& entries);

    /// Head of the chain of types that stand for uses of an array whose size is not yet known.
    TType* getArrayInformationType() const { return pArrayInformationType_; }
    void setArrayInformationType(TType* pType) { pArrayInformationType_ = pType; }

private:
    friend struct Tarn::Construct;
    TVariable(TarnString name, const TType& type, TSourceLoc loc) : TSymbol(std::move(name)), type_(type), loc_(loc) {}

    TType type_;
    TSourceLoc loc_;
    ConstUnionArrayPtr pValues_;
    Metadata metadata_;
    TType* pArrayInformationType_ = nullptr;
};

/// A function's parameter or a call's argument; the name may be empty.
struct TParameter {
    TarnString name;
    TType type;
};

enum class SpecialFunctionKind { none, evaluatePixel, needed, changed, generated, evaluateDependents };

/// A declared function, or the signature that a call looks for.
class TFunction final : public TSymbol {
public:
    static TFunctionPtr create(TarnString name, const TType& returnType, TOperator op = EOpNull);

    bool isFunction() const override { return true; }
    void dump(std::ostream& out) const override;
    TSymbolPtr clone() const override;

    /// The name, "(" and a code for each parameter's type.
    const TarnString& getMangledName() const override { return mangledName_; }
    void setName(TarnString name);

    const TType& getReturnType() const { return returnType_; }

    const TarnVector<TParameter>& parameters() const { return parameters_; }
    void addParameter(TParameter parameter);
    /// False for an `out` or `inout` parameter of a region function.
    bool acceptsParameter(const TParameter& parameter) const;

    /// The operator that calls of a built-in function or constructor become; `EOpNull` for any other function.
    TOperator getOp() const { return op_; }
    void relateToOperator(TOperator op) { op_ = op; }

    bool isDefined() const { return bDefined_; }
    void setDefined() { bDefined_ = true; }

    SpecialFunctionKind specialFunctionKind() const { return specialFunctionKind_; }
    void setSpecialFunctionKind(SpecialFunctionKind kind) { specialFunctionKind_ = kind; }

private:
    friend struct Tarn::Construct;
    TFunction(TarnString name, const TType& returnType, TOperator op);

    TarnVector<TParameter> parameters_;
    TType returnType_;
    TarnString mangledName_;
    TOperator op_;
    bool bDefined_ = false;
    SpecialFunctionKind specialFunctionKind_ = SpecialFunctionKind::none;
};

/// The symbol as a variable or a function; empty when it is null or of the other kind.
TVariablePtr castSymbolToVariable(const TSymbolPtr& pSymbol);
TFunctionPtr castSymbolToFunction(const TSymbolPtr& pSymbol);

std::ostream& operator<<(std::ostream& out, const TSymbol& symbol);
std::ostream& operator<<(std::ostream& out, const TarnVector<TSymbolPtr>& symbols);

/// The symbols of one scope, by mangled name.
class TSymbolTableLevel {
public:
    /// False when the key is taken; the old symbol then stays.
    bool insert(const TSymbolPtr& pSymbol);
    TSymbolPtr find(const TarnString& key) const;
    bool hasFunctionName(const TarnString& name) const;

    /// Gives the operator to every overload of the function.
    void relateToOperator(std::string_view name, TOperator op);

    /// In key order.
    TarnVector<TSymbolPtr> getSymbols() const;

private:
    TarnMap<TarnString, TSymbolPtr> symbols_;
};

/// The nested scopes of one compile. Copies share their levels, which is how every compile gets the built-ins.
class TSymbolTable {
public:
    /// The levels that exist before a source is parsed; function bodies and blocks lie above them.
    enum Level { kBuiltInLevel, kImportLevel, kGlobalLevel };

    void push();
    void pop();

    int nLevels() const { return static_cast<int>(levels_.size()); }
    TSymbolTableLevel& level(int index) { return *levels_[index]; }
    bool atBuiltInLevel() const { return nLevels() <= kGlobalLevel; }
    bool atGlobalLevel() const { return nLevels() <= kGlobalLevel + 1; }

    /// Stamps the symbol with the next id and declares it in the innermost level. False when its key is taken there.
    bool insert(const TSymbolPtr& pSymbol);

    /// The innermost symbol with this mangled name, or null. The flags tell where the search ended.
    TSymbolPtr find(const TarnString& key, bool* pbBuiltIn = nullptr, bool* pbSameScope = nullptr) const;

    /// Whether any level has a function of this plain name.
    bool hasSymbol(const TarnString& name) const;

    TarnVector<TSymbolPtr> symbolsOfCurrentLevel() const { return levels_.back()->getSymbols(); }

private:
    TarnVector<SharedPtr<TSymbolTableLevel>> levels_;
    int uniqueId_ = 0;
};

/// Makes a library's symbol visible. Imports have a level of their own below the globals, so a library exports all of
/// its own symbols and none that it imports. The symbol, which other compiles share, is not changed.
bool insertImportedSymbol(TSymbolTable& table, const TSymbolPtr& pSymbol);

}  // namespace Tarn::DazedIdarodar
