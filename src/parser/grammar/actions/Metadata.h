#pragma once

#include <optional>

#include "parser/SymbolTable.h"
#include "parser/grammar/ParseContext.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

/// An entry, or nothing for one whose value was refused.
using MetadataItem = std::optional<ParserMetadataEntry>;

MetadataItem makeMetadataEntry(const TarnString& key, int value);
MetadataItem makeMetadataEntry(const TarnString& key, const TarnString& quotedText);
MetadataItem makeExpressionMetadataEntry(ParseContext& context, const TarnString& key, const TIntermTypedPtr& pValue,
                                         TSourceLoc loc);

/// Appends the entry unless the list has its key already.
void addMetadataEntry(ParseContext& context, Metadata& list, const MetadataItem& item, TSourceLoc loc);

/// Attaches a metadata block to the variable just declared, which must be a parameter whose type its limits have.
void checkParameterMetadata(ParseContext& context, const TarnString& name, const TPublicType& type,
                            const Metadata& list, TSourceLoc loc);

}  // namespace Tarn::DazedIdarodar
