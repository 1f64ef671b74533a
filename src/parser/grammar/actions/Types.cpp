/*
 * Fills in the type that a keyword stands for, with vectorType as the base of the other makers,
 * and checks the use of qualifiers and conditions.
 */
#include "parser/grammar/actions/Types.h"

#include "parser/SymbolTable.h"

namespace Tarn::DazedIdarodar {

TPublicType vectorType(const ParseContext& context, TBasicType basicType, int size, TSourceLoc loc) {
    // Value-initialized, so the matrix and sampler flags are off unless matrixType or imageType
    // turns them on.
    TPublicType type{};
    type.type = basicType;
    type.qualifier = context.symbolTable.atGlobalLevel() ? EvqGlobal : EvqTemporary;
    type.size = size;
    type.loc = loc;
    return type;
}

TPublicType scalarType(const ParseContext& context, TBasicType basicType, TSourceLoc loc) {
    return vectorType(context, basicType, 1, loc);
}

TPublicType matrixType(const ParseContext& context, int size, TSourceLoc loc) {
    TPublicType type = vectorType(context, EbtFloat, size, loc);
    type.matrix = true;
    return type;
}

TPublicType imageType(const ParseContext& context, int channels, TSourceLoc loc) {
    TPublicType type = vectorType(context, EbtFloat, channels, loc);
    type.sampler = true;
    return type;
}

TPublicType qualifiedType(ParseContext& context, TQualifier qualifier, TPublicType type) {
    // Looks at the basic type alone, so a vector of ints is reported just like a single int. The
    // qualifier is applied even after a report.
    if (qualifier == EvqVarying && (type.type == EbtBool || type.type == EbtInt)) {
        context.reportParseError(type.loc, "cannot be bool or int", getQualifierString(qualifier));
    }
    // Replaces the global or temporary qualifier that vectorType chose from the scope.
    type.qualifier = qualifier;
    return type;
}

void checkBoolean(ParseContext& context, const TType& type, TSourceLoc loc) {
    if (type != TType(EbtBool)) context.reportParseError(loc, "boolean expression expected");
}

}  // namespace Tarn::DazedIdarodar
