/*
 * Turns the text of types and constants into model objects by recursive descent over a shared
 * `Tokenizer`. A constant begins with its type, and that type decides how the value after it is
 * read: one scalar, a tuple for a vector, or a tuple of tuples for a matrix. Each step leaves the
 * tokenizer just past what it took, so the calls must follow the order of the text. Malformed
 * input ends in a failed check, not in a partial result.
 */
#include "tarnir/text/reader/LiteralReader.h"

#include <algorithm>

#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

using Words = VKIRConstants;

/// Reads one type. Comparing, printing and freeing a type all recurse, so pointers count towards its depth too.
class TypeReader {
public:
    explicit TypeReader(Tokenizer& tokens) : tokens_(tokens) {}

    // Stars follow the type they point to, so the base is read first and then wrapped once per
    // star. For an array of 4 floats followed by `*`, the element leaves `height_` at 0, the
    // closing bracket makes it 1 and the star 2. The check then sees 1 + 2 = 3 levels.
    TypePtr read() {
        // Checked before descending, so hostile nesting cannot exhaust the stack of the reader
        // itself.
        requireRoom(++enclosing_);
        TypePtr pType = tokens_.accept("[")   ? deserializeArrayType()
                        : tokens_.accept("{") ? deserializeStructType()
                                              : deserializeNamedType();
        while (tokens_.accept("*")) {
            // Stars are taken in a loop without recursion, so `enclosing_` alone would not notice
            // a long run of them.
            requireRoom(enclosing_ + ++height_);
            pType = PointerType::create(pType);
        }
        --enclosing_;
        return pType;
    }

private:
    static void requireRoom(int depth) { TARN_CHECK(depth <= Tokenizer::kMaxDepth, "Type is nested too deeply"); }

    TypePtr deserializeArrayType() {
        const auto arrayDim = tokens_.number<std::size_t>();
        tokens_.expectToken("x");
        const TypePtr pElement = read();
        tokens_.expectToken("]");
        // Closing the array moves one level from `enclosing_` to `height_`. Their sum stays the
        // same, which is why no further check is needed here.
        ++height_;
        return ArrayType::create(pElement, arrayDim);
    }

    TypePtr deserializeStructType() {
        TypeVector fields;
        int tallest = 0;
        // Commas are skipped wherever they stand between fields, and an empty pair of braces gives
        // a struct without fields.
        while (!tokens_.accept("}")) {
            TARN_CHECK(!tokens_.atEnd(), "s != TarnString()");
            if (tokens_.accept(",")) continue;
            fields.push_back(read());
            // Each field overwrites `height_`, so the maximum has to be taken before the next one
            // is read. Fields of heights 0, 2 and 1 give the struct height 3.
            tallest = std::max(tallest, height_);
        }
        height_ = tallest + 1;
        return StructType::create(fields);
    }

    TypePtr deserializeNamedType() {
        // A named type is a leaf. The reset also drops the height left by a sibling read earlier.
        height_ = 0;
        if (tokens_.accept(Words::boolTypeString_)) return deserializeSizes(getBoolType());
        if (tokens_.accept(Words::intTypeString_)) return deserializeSizes(getIntType());
        if (tokens_.accept(Words::floatTypeString_)) return deserializeSizes(getFloatType());
        if (tokens_.accept(Words::imageRefTypeString_)) return getImageRefType();
        if (tokens_.accept(Words::regionTypeString_)) return getRegionType();
        if (tokens_.accept(Words::voidTypeString_)) return getVoidType();
        if (!tokens_.accept(Words::imageTypeString_)) tokens_.failAtToken("Unknown type beginning with ");
        tokens_.expectToken("-");
        return ImageType::create(tokens_.number<std::size_t>());
    }

    /// The scalar itself, or the vector or matrix that the sizes after its name make of it.
    TypePtr deserializeSizes(const AtomicTypePtr& pScalar) {
        // One size makes a vector and two make a matrix: float followed by `-3` is a vector of 3,
        // and by `-3-4` a matrix created with 3 and 4.
        if (!tokens_.accept("-")) return pScalar;
        const auto size = tokens_.number<std::size_t>();
        // Only floats form matrices. For bool and int the second dash is not taken, so it stays
        // for the caller to meet.
        if (!pScalar->isAtomicFloat() || !tokens_.accept("-")) return VectorType::create(pScalar, size);
        return MatrixType::create(size, tokens_.number<std::size_t>());
    }

    Tokenizer& tokens_;
    int enclosing_ = 0;  ///< Calls of `read` under way.
    int height_ = 0;     ///< Levels of nesting inside the type read last.
};

bool deserializeBool(Tokenizer& tokens) {
    if (tokens.accept(Words::trueString_)) return true;
    if (!tokens.accept(Words::falseString_)) tokens.failExpecting("\"true\" or \"false\"");
    return false;
}

// Falling through to int is sound because `deserializeSizes` builds vectors from bool, int and
// float alone.
AtomicValuePtr deserializeScalar(Tokenizer& tokens, const AtomicType& type) {
    if (type.isAtomicBool()) return AtomicValue::createBool(deserializeBool(tokens));
    if (type.isAtomicFloat()) return AtomicValue::createFloat(tokens.number<float>());
    return AtomicValue::createInt(tokens.number<int>());
}

/// Reads "(a, b, ...)". The count comes from the text, so no memory is reserved on the strength of it.
template <class ReadItem>
auto deserializeTuple(Tokenizer& tokens, std::size_t count, ReadItem readItem) {
    TarnVector<decltype(readItem())> items;
    tokens.expectToken("(");
    // The type fixes the length. With a count of 3, "(1, 2)" fails where the second comma is due,
    // and a fourth item fails where the closing parenthesis is due.
    while (items.size() < count) {
        if (!items.empty()) tokens.expectToken(",");
        items.push_back(readItem());
    }
    tokens.expectToken(")");
    return items;
}

ValuePtr deserializeConstantOf(const TypePtr& pType, Tokenizer& tokens, const ModulePtr& pModule) {
    if (pType->isAtomicBool()) return ConstantAtomicValue::createBoolConstant(deserializeBool(tokens), pModule);
    if (pType->isAtomicFloat()) return ConstantAtomicValue::createFloatConstant(tokens.number<float>(), pModule);
    if (pType->isAtomicInt()) return ConstantAtomicValue::createIntConstant(tokens.number<int>(), pModule);
    if (const VectorType* pVector = as<VectorType>(pType)) {
        const auto readElement = [&] { return deserializeScalar(tokens, *pVector->elementType()); };
        return ConstantVectorValue::create(
            VectorValue::create(deserializeTuple(tokens, pVector->vectorDim(), readElement)), pModule);
    }
    // Whatever is neither scalar nor vector must be a matrix here. Structs, arrays and pointers
    // can be read as types but have no constant form.
    const MatrixType* pMatrix = as<MatrixType>(pType);
    TARN_CHECK(pMatrix, "Unexpected constant type");
    // The outer tuple lists columns. With `rowDim` 2 and `columnDim` 3 the text holds three inner
    // tuples of two floats each.
    const auto readColumn = [&] {
        return deserializeTuple(tokens, pMatrix->rowDim(), [&] { return tokens.number<float>(); });
    };
    return ConstantMatrixValue::create(MatrixValue::create(deserializeTuple(tokens, pMatrix->columnDim(), readColumn)),
                                       pModule);
}

}  // namespace

TypePtr deserializeType(Tokenizer& tokens) {
    return TypeReader(tokens).read();
}

ValuePtr deserializeConstant(Tokenizer& tokens, const ModulePtr& pModule) {
    const TypePtr pType = deserializeType(tokens);
    tokens.expectToken(",");
    const ValuePtr pConstant = deserializeConstantOf(pType, tokens, pModule);
    // The caller took the opening "const(", so the parenthesis that closes it is taken here.
    tokens.expectToken(")");
    return pConstant;
}

void skipUseCount(Tokenizer& tokens) {
    if (!tokens.acceptForm(Words::usesTag_)) return;
    // The count is dropped as a single token without being parsed as a number.
    tokens.getNextToken();
    tokens.expectToken(")");
}

}  // namespace Tarn::DazedIdarodar::ir
