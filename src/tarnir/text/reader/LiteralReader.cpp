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

    TypePtr read() {
        requireRoom(++enclosing_);
        TypePtr pType = tokens_.accept("[") ? readArray() : tokens_.accept("{") ? readStruct() : readNamed();
        while (tokens_.accept("*")) {
            requireRoom(enclosing_ + ++height_);
            pType = PointerType::create(pType);
        }
        --enclosing_;
        return pType;
    }

private:
    static void requireRoom(int depth) { TARN_CHECK(depth <= Tokenizer::kMaxDepth, "Type is nested too deeply"); }

    TypePtr readArray() {
        const auto arrayDim = tokens_.number<std::size_t>();
        tokens_.expect("x");
        const TypePtr pElement = read();
        tokens_.expect("]");
        ++height_;
        return ArrayType::create(pElement, arrayDim);
    }

    TypePtr readStruct() {
        TypeVector fields;
        int tallest = 0;
        while (!tokens_.accept("}")) {
            TARN_CHECK(!tokens_.atEnd(), "s != TarnString()");
            if (tokens_.accept(",")) continue;
            fields.push_back(read());
            tallest = std::max(tallest, height_);
        }
        height_ = tallest + 1;
        return StructType::create(fields);
    }

    TypePtr readNamed() {
        height_ = 0;
        if (tokens_.accept(Words::boolTypeString_)) return readSizes(getBoolType());
        if (tokens_.accept(Words::intTypeString_)) return readSizes(getIntType());
        if (tokens_.accept(Words::floatTypeString_)) return readSizes(getFloatType());
        if (tokens_.accept(Words::imageRefTypeString_)) return getImageRefType();
        if (tokens_.accept(Words::regionTypeString_)) return getRegionType();
        if (tokens_.accept(Words::voidTypeString_)) return getVoidType();
        if (!tokens_.accept(Words::imageTypeString_)) tokens_.failAtToken("Unknown type beginning with ");
        tokens_.expect("-");
        return ImageType::create(tokens_.number<std::size_t>());
    }

    /// The scalar itself, or the vector or matrix that the sizes after its name make of it.
    TypePtr readSizes(const AtomicTypePtr& pScalar) {
        if (!tokens_.accept("-")) return pScalar;
        const auto size = tokens_.number<std::size_t>();
        if (!pScalar->isAtomicFloat() || !tokens_.accept("-")) return VectorType::create(pScalar, size);
        return MatrixType::create(size, tokens_.number<std::size_t>());
    }

    Tokenizer& tokens_;
    int enclosing_ = 0;  ///< Calls of `read` under way.
    int height_ = 0;     ///< Levels of nesting inside the type read last.
};

bool readBool(Tokenizer& tokens) {
    if (tokens.accept(Words::trueString_)) return true;
    if (!tokens.accept(Words::falseString_)) tokens.failExpecting("\"true\" or \"false\"");
    return false;
}

AtomicValuePtr readScalar(Tokenizer& tokens, const AtomicType& type) {
    if (type.isAtomicBool()) return AtomicValue::createBool(readBool(tokens));
    if (type.isAtomicFloat()) return AtomicValue::createFloat(tokens.number<float>());
    return AtomicValue::createInt(tokens.number<int>());
}

/// Reads "(a, b, ...)". The count comes from the text, so no memory is reserved on the strength of it.
template <class ReadItem>
auto readTuple(Tokenizer& tokens, std::size_t count, ReadItem readItem) {
    TarnVector<decltype(readItem())> items;
    tokens.expect("(");
    while (items.size() < count) {
        if (!items.empty()) tokens.expect(",");
        items.push_back(readItem());
    }
    tokens.expect(")");
    return items;
}

ValuePtr readConstantOf(const TypePtr& pType, Tokenizer& tokens, const ModulePtr& pModule) {
    if (pType->isAtomicBool()) return ConstantAtomicValue::createBoolConstant(readBool(tokens), pModule);
    if (pType->isAtomicFloat()) return ConstantAtomicValue::createFloatConstant(tokens.number<float>(), pModule);
    if (pType->isAtomicInt()) return ConstantAtomicValue::createIntConstant(tokens.number<int>(), pModule);
    if (const VectorType* pVector = as<VectorType>(pType)) {
        const auto readElement = [&] { return readScalar(tokens, *pVector->elementType()); };
        return ConstantVectorValue::create(VectorValue::create(readTuple(tokens, pVector->vectorDim(), readElement)),
                                           pModule);
    }
    const MatrixType* pMatrix = as<MatrixType>(pType);
    TARN_CHECK(pMatrix, "Unexpected constant type");
    const auto readColumn = [&] {
        return readTuple(tokens, pMatrix->rowDim(), [&] { return tokens.number<float>(); });
    };
    return ConstantMatrixValue::create(MatrixValue::create(readTuple(tokens, pMatrix->columnDim(), readColumn)),
                                       pModule);
}

}  // namespace

TypePtr readType(Tokenizer& tokens) {
    return TypeReader(tokens).read();
}

ValuePtr readConstant(Tokenizer& tokens, const ModulePtr& pModule) {
    const TypePtr pType = readType(tokens);
    tokens.expect(",");
    const ValuePtr pConstant = readConstantOf(pType, tokens, pModule);
    tokens.expect(")");
    return pConstant;
}

void skipUseCount(Tokenizer& tokens) {
    if (!tokens.acceptForm(Words::usesTag_)) return;
    tokens.next();
    tokens.expect(")");
}

}  // namespace Tarn::DazedIdarodar::ir
