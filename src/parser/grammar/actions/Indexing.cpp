/*
 * Builds the nodes for `base[index]` and `base.field`, and works out the type of each result. A
 * constant base with a constant selection is folded into a new constant; other cases become an
 * index or swizzle node over the base. For an array of unknown size, a constant index also raises
 * the least size that the variable and its linked uses record. After a report, the base itself or
 * a replacement selection is used, so the caller still gets a node.
 */
#include "parser/grammar/actions/Indexing.h"

#include "common/NumberText.h"
#include "parser/Message.h"
#include "parser/grammar/actions/Declarations.h"

namespace Tarn::DazedIdarodar {
namespace {

/// The node if it holds its values. The const qualifier alone does not say so: `constantMatrix[i]` has it too.
const TIntermConstantUnion* asConstant(const TIntermTypedPtr& pNode) {
    // The raw pointer is borrowed from the node, so the caller must hold the node while using it.
    return pNode->getQualifier() == EvqConst ? pNode->as<TIntermConstantUnion>() : nullptr;
}

TIntermTypedPtr addIndex(ParseContext& context, TOperator op, const TIntermTypedPtr& pBase, TIntermTypedPtr pIndex,
                         const TType& type, TSourceLoc loc) {
    const TIntermTypedPtr pResult = context.treeBuilder.addIndex(op, pBase, std::move(pIndex), loc);
    pResult->setType(type);
    return pResult;
}

// ---- Brackets ----

bool isIntegerScalarNode(const TIntermTyped& node) {
    return node.getType() == TType(EbtInt);
}

/// An array's element, a matrix's column or a vector's component.
TType elementType(const TType& base) {
    // Constness passes on to the element, while any other qualifier becomes temporary. An element
    // of a constant matrix is therefore const even when a variable index leaves its value unknown.
    const TQualifier qualifier = base.getQualifier() == EvqConst ? EvqConst : EvqTemporary;
    // The array test must come first, because an array of matrices is both. With 3x3 matrices in
    // `m[4]`, `m[1]` is a 3x3 matrix, `m[1][2]` a vector of 3 and `m[1][2][0]` a scalar.
    if (base.isArray()) return TType(base.getBasicType(), qualifier, base.getNominalSize(), base.isMatrix());
    if (base.isMatrix()) return TType(base.getBasicType(), qualifier, base.getNominalSize());
    return base.isVector() ? TType(base.getBasicType(), qualifier) : base;
}

// Gives 0 for an array whose size is not known yet, which checkConstantIndex tests for.
int elementCount(const TType& base) {
    return base.isArray() ? base.getArraySize() : base.getNominalSize();
}

/// The index, or 0 with a report when there is no such element.
int checkIndex(ParseContext& context, int index, int count, std::string_view what, TSourceLoc loc) {
    if (index >= 0 && index < count) return index;
    context.reportParseError(loc, "", "[", message(what, " out of range '", toText(index), "'"));
    return 0;
}

TIntermTypedPtr foldConstantIndex(ParseContext& context, const TIntermConstantUnion& base, int index, TSourceLoc loc) {
    const char* pKind = base.isArray() ? "array" : base.isMatrix() ? "matrix" : "vector";
    // An index out of range becomes 0 here, which keeps the slice taken below inside the stored
    // values.
    index = checkIndex(context, index, elementCount(base.getType()), message(pKind, " field selection"), loc);

    const TType type = elementType(base.getType());
    // The values lie flat, element after element. Index 2 of a 3x3 matrix selects a vector of
    // object size 3, so the copy starts at 6 and takes values 6, 7 and 8.
    const auto first = base.getUnionArrayPointer()->begin() + index * type.getObjectSize();
    return context.treeBuilder.addConstantUnion(makeShared<ConstUnionArray>(first, first + type.getObjectSize()), type,
                                                loc);
}

/// Links a use of an array of unknown size to the earlier ones, and tells them all the least size it can have.
void growArrayMaxSize(ParseContext& context, TIntermSymbol& use, int index) {
    const TVariablePtr pVariable = castSymbolToVariable(context.symbolTable.find(use.getName()));
    if (!pVariable) return;
    // The new use points to the previous head of the list and then becomes the head. The links are
    // plain pointers into types, so the nodes that own these types must outlive the list.
    use.getTypePointer()->setArrayInformationType(pVariable->getArrayInformationType());
    pVariable->setArrayInformationType(use.getTypePointer());
    // Returns after the linking, so that a larger index met later still reaches this use.
    if (index < pVariable->getType().getMaxArraySize()) return;

    pVariable->getType().setMaxArraySize(index + 1);
    // Walks from this use back through the earlier ones. After `a[2]`, an `a[5]` raises the size
    // from 3 to 6 for the variable and both uses.
    for (TType* pType = use.getTypePointer(); pType; pType = pType->getArrayInformationType()) {
        pType->setMaxArraySize(index + 1);
    }
}

// Reports, but does not change the node: the caller builds the index expression with the index as
// written.
void checkConstantIndex(ParseContext& context, TIntermTyped& base, int index, TSourceLoc loc) {
    if (index < 0) return;  // The function analysis reports it.
    const int count = elementCount(base.getType());
    if (!base.isArray()) {
        // A scalar has a count of 1 and selectElement has already reported it, so it gets no
        // second message.
        if (count > 1) checkIndex(context, index, count, "field selection", loc);
        return;
    }

    // With no known size the limit for arrays applies. An index beyond it becomes 0, so it cannot
    // push the recorded size past the limit.
    index = checkIndex(context, index, count > 0 ? count : kArraySizeLimit, "array index", loc);
    if (auto* pSymbol = base.as<TIntermSymbol>(); pSymbol && count == 0) growArrayMaxSize(context, *pSymbol, index);
}

// ---- Fields ----

/// The components that the text picks; after a report, the first one alone.
VectorFields decodeVectorFields(ParseContext& context, const TarnString& text, int vectorSize, TSourceLoc loc) {
    // Three sets of four letters. The position divided by 4 gives the set and the remainder gives
    // the component: `b` is at 6, so it is component 2 of set 1.
    constexpr std::string_view kLetters = "xyzwrgbastpq";
    constexpr size_t kSetSize = 4;
    const auto refuse = [&](std::string_view reason) {
        context.reportParseError(loc, reason, text);
        return VectorFields{{0}, 1};
    };
    // After this test each letter is sure to be found in kLetters, and at most four offsets are
    // written. The text must not be empty, since its first letter decides the set.
    if (text.size() > kSetSize || text.find_first_not_of(kLetters) != TarnString::npos) {
        return refuse("illegal vector field selection");
    }

    const size_t set = kLetters.find(text.front()) / kSetSize;
    VectorFields fields{};
    for (const char letter : text) {
        const size_t position = kLetters.find(letter);
        const int offset = static_cast<int>(position % kSetSize);
        // On a vector of 3, `xw` fails here because `w` is offset 3, while `xg` fails the next
        // test because `g` is in set 1. Repeated letters pass: `xx` gives offsets 0 and 0.
        if (offset >= vectorSize) return refuse("vector field selection out of range");
        if (position / kSetSize != set) return refuse("illegal - vector component fields not from the same set");
        fields.offsets[fields.count++] = offset;
    }
    return fields;
}

TIntermTypedPtr selectComponents(ParseContext& context, const TIntermTypedPtr& pBase, TSourceLoc dotLoc,
                                 const TarnString& field, TSourceLoc fieldLoc) {
    SyntaxTreeBuilder& builder = context.treeBuilder;
    const VectorFields fields = decodeVectorFields(context, field, pBase->getNominalSize(), fieldLoc);
    const TBasicType basicType = pBase->getBasicType();

    if (const TIntermConstantUnion* pConstant = asConstant(pBase)) {
        ConstUnionArrayPtr pValues = createConstUnionArray(fields.count);
        // Values are taken in the order of the letters, so `zx` of (7, 8, 9) gives (9, 7).
        for (int i = 0; i < fields.count; ++i) (*pValues)[i] = pConstant->value(fields.offsets[i]);
        return builder.addConstantUnion(std::move(pValues), TType(basicType, EvqConst, fields.count), fieldLoc);
    }
    // Temporary even if the base is const-qualified, because no values are at hand to fold.
    const TType type(basicType, EvqTemporary, fields.count);
    if (fields.count > 1)
        return addIndex(context, EOpVectorSwizzle, pBase, builder.addSwizzle(fields, fieldLoc), type, dotLoc);
    // A single letter becomes the same operation as a constant index: `v.y` selects like `v[1]`.
    return addIndex(context, EOpIndexDirect, pBase, builder.addConstant(constUnion(fields.offsets[0]), fieldLoc), type,
                    dotLoc);
}

/// What is wrong with a matrix field, or null. A field is spelled like a name, which leaves "_" and a column's number.
const char* matrixFieldProblem(const TarnString& text, int matrixSize) {
    if (text.size() != 2) return "illegal length of matrix field selection";
    if (text[0] != '_' || text[1] < '0' || text[1] > '3') return "illegal matrix field selection";
    // For a 3x3 matrix, `_2` has no problem, `_3` is out of range, and `_4` was already refused as
    // illegal.
    return text[1] - '0' < matrixSize ? nullptr : "matrix field selection out of range";
}

/// Always an error; what it returns only lets checking go on.
TIntermTypedPtr selectMatrixField(ParseContext& context, const TIntermTypedPtr& pBase, TSourceLoc dotLoc,
                                  const TarnString& field, TSourceLoc fieldLoc) {
    const char* pProblem = matrixFieldProblem(field, pBase->getNominalSize());
    if (pProblem) {
        context.reportParseError(fieldLoc, pProblem, field);
    } else {
        context.reportParseError(dotLoc, " non-scalar fields not implemented yet", ".");
    }
    // A well-formed field gets the type of a whole column, a bad one that of a scalar. The index
    // is 0 in both cases.
    const TType type(pBase->getBasicType(), EvqTemporary, pProblem ? 1 : pBase->getNominalSize());
    return addIndex(context, EOpIndexDirect, pBase, context.treeBuilder.addConstant(constUnion(0), fieldLoc), type,
                    dotLoc);
}

}  // namespace

TIntermTypedPtr selectElement(ParseContext& context, const TIntermTypedPtr& pBase, const TIntermTypedPtr& pIndex,
                              TSourceLoc loc) {
    if (!isIntegerScalarNode(*pIndex)) {
        context.reportParseError(pIndex->sourceLoc(), "integer expression required", "[]");
        return pBase;
    }

    const bool bIndexable = !pBase->isSampler() && (pBase->isArray() || pBase->isMatrix() || pBase->isVector());
    // Does not return: a base that is not constant still gets an index node below, and a scalar
    // keeps its own type there.
    if (!bIndexable) {
        const auto* pSymbol = pBase->as<TIntermSymbol>();
        context.reportParseError(loc, " left of '[' is not of type array, matrix, or vector ",
                                 pSymbol ? std::string_view(pSymbol->getName()) : "expression");
    }

    const TIntermConstantUnion* pConstantIndex = asConstant(pIndex);
    if (pConstantIndex) {
        const int index = pConstantIndex->value().getInt();
        if (const TIntermConstantUnion* pConstant = asConstant(pBase)) {
            // A constant that cannot be indexed is returned whole, since it has no elements to
            // slice.
            return bIndexable ? foldConstantIndex(context, *pConstant, index, loc) : pBase;
        }
        checkConstantIndex(context, *pBase, index, loc);
    }
    return addIndex(context, pConstantIndex ? EOpIndexDirect : EOpIndexIndirect, pBase, pIndex,
                    elementType(pBase->getType()), loc);
}

TIntermTypedPtr selectField(ParseContext& context, const TIntermTypedPtr& pBase, TSourceLoc dotLoc,
                            const TarnString& field, TSourceLoc fieldLoc) {
    // Goes on after the report, so an array can get a second message from the checks below.
    if (pBase->isArray()) context.reportParseError(fieldLoc, "cannot apply dot operator to an array", ".");
    if (pBase->isVector() && !pBase->isSampler()) return selectComponents(context, pBase, dotLoc, field, fieldLoc);
    if (pBase->isMatrix()) return selectMatrixField(context, pBase, dotLoc, field, fieldLoc);

    context.reportParseError(dotLoc, " field selection requires structure, vector, or matrix on left hand side", field);
    return pBase;
}

}  // namespace Tarn::DazedIdarodar
