/*
 * Turns the entries of a metadata block into parser entries, collects them under distinct keys and
 * attaches the list to a declared variable. A value that is refused has been reported and yields
 * nothing, which addMetadataEntry skips, so the rest of the block survives. Whether the limits and
 * the default fit is checked at the end, against the variable's type.
 */
#include "parser/grammar/actions/Metadata.h"

#include <algorithm>

#include "common/TypeConverter.h"
#include "data_flow/Parameter.h"
#include "parser/CreateParameter.h"
#include "parser/grammar/actions/Declarations.h"

namespace Tarn::DazedIdarodar {
namespace {

/// Whether a data-flow parameter can hold values of the type.
bool isValueType(const TType& type) {
    const TBasicType basicType = type.getBasicType();
    return !type.isSampler() && (basicType == EbtFloat || basicType == EbtInt || basicType == EbtBool);
}

// Just these three keys are tied to the variable's type; an entry with another key passes whatever
// its value is. The value-type test comes first, so typesMatch is not asked about a sampler.
bool fitsType(const ParserMetadataEntry& entry, const TType& type) {
    const bool bTyped =
        entry.isEqualByName("minValue") || entry.isEqualByName("maxValue") || entry.isEqualByName("defaultValue");
    return !bTyped || (isValueType(type) && TypeConverter::typesMatch(type, entry.parameter()));
}

}  // namespace

MetadataItem makeMetadataEntry(const TarnString& key, int value) {
    return ParserMetadataEntry(DataFlow::Parameter<int>::create(value, key));
}

MetadataItem makeMetadataEntry(const TarnString& key, const TarnString& quotedText) {
    // Cuts off the first and last characters, the quotes: `"abc"` has 5, so 3 are kept from
    // position 1. The text must have at least two characters.
    return ParserMetadataEntry(
        DataFlow::Parameter<TarnString>::create(quotedText.substr(1, quotedText.size() - 2), key));
}

MetadataItem makeExpressionMetadataEntry(ParseContext& context, const TarnString& key, const TIntermTypedPtr& pValue,
                                         TSourceLoc loc) {
    const TIntermConstantUnionPtr pConstant = castNodeToConstantUnion(pValue);
    // A null constant has to be caught first, as its type is read next.
    if (!pConstant || !isValueType(pConstant->getType())) {
        context.reportParseError(loc, "metadata must be constant", key);
        return std::nullopt;
    }
    if (pConstant->isArray()) {
        context.reportParseError(loc, "cannot have an array as metadata value in version 1.0", key);
        return std::nullopt;
    }
    return ParserMetadataEntry(createParameter(key, pConstant));
}

void addMetadataEntry(ParseContext& context, Metadata& list, const MetadataItem& item, TSourceLoc loc) {
    if (!item) return;
    const TarnString key = item->parameter()->name();
    // The first entry with a key stays and a later one is reported and dropped.
    if (std::ranges::any_of(list, [&](const ParserMetadataEntry& entry) { return entry.isEqualByName(key); })) {
        return context.reportParseError(loc, "redefinition", key);
    }
    list.push_back(*item);
}

void checkParameterMetadata(ParseContext& context, const TarnString& name, const TPublicType& type,
                            const Metadata& list, TSourceLoc loc) {
    checkReservedName(context, name, loc);
    const TVariablePtr pVariable = castSymbolToVariable(context.symbolTable.find(name));
    if (!pVariable) return context.reportParseError(loc, " undeclared identifier", name);

    // Attached before the checks below, so the variable keeps its metadata even when one of them
    // reports.
    pVariable->addMetadata(list);
    if (checkNotVoid(context, name, type, loc)) return;

    const TType& variableType = pVariable->getType();
    // The qualifier is judged first, and a wrong one hides a type mismatch, so at most one of
    // these two messages appears.
    if (variableType.getQualifier() != EvqGlobalParameter) {
        context.reportParseError(loc, "parameter qualifier expected", name);
    } else if (!std::ranges::all_of(list, [&](const auto& entry) { return fitsType(entry, variableType); })) {
        context.reportParseError(loc, "contains mismatched type and value", name);
    }
}

}  // namespace Tarn::DazedIdarodar
