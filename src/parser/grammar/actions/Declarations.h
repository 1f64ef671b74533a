#pragma once

#include "parser/grammar/actions/Metadata.h"
#include "parser/tree/SyntaxTreeBuilder.h"

namespace Tarn::DazedIdarodar {

inline constexpr std::string_view kIllegalUseOfVoid = "illegal use of type 'void'";

/// The sizes of all arrays of one source must add up to less than this.
inline constexpr int kArraySizeLimit = 4096;

/// One declared name with what follows it. It only points at the parser's values.
struct Declarator {
    Declarator(const TarnString& name, TSourceLoc loc) : name(name), loc(loc) {}

    Declarator& array(TSourceLoc leftBracket, TIntermTypedPtr pSize = {});
    Declarator& initializer(TSourceLoc equalSign, TIntermTypedPtr pValue);
    Declarator& metadata(const Metadata& list);

    const TarnString& name;
    TSourceLoc loc;
    bool bArray = false;
    TSourceLoc bracketLoc{};
    TIntermTypedPtr pArraySize;  ///< Null for empty brackets.
    TSourceLoc equalLoc{};
    TIntermTypedPtr pInitializer;
    const Metadata* pMetadata = nullptr;
};

/// A declaration as far as it has been read: `float a = 1.0, b`.
struct DeclarationList {
    explicit DeclarationList(const TPublicType& type) : type(type) {}

    TPublicType type;
    TIntermAggregatePtr pInitializers;  ///< The assignments it makes, if any.
};

/// Declares one more name of the list, and returns the list.
DeclarationList* declare(ParseContext& context, DeclarationList* pList, const Declarator& declarator);

/// Declares the variable of `while (bool b = ...)` and returns what the loop tests; null after an error.
TIntermTypedPtr declareCondition(ParseContext& context, const TPublicType& type, const Declarator& declarator);

/// The size between the brackets, or 0 when they are empty. A size that is reported is replaced by a usable one.
int checkArraySize(ParseContext& context, const Declarator& declarator);

// True when they report an error.
bool checkReservedName(ParseContext& context, const TarnString& name, TSourceLoc loc);
bool checkNotVoid(ParseContext& context, const TarnString& name, const TPublicType& type, TSourceLoc loc);

}  // namespace Tarn::DazedIdarodar
