// The text of types, identifiers, constants, ranges, operands and operation lines.

#include <boost/variant/apply_visitor.hpp>

#include "tarnir/model/Model.h"
#include "tarnir/model/types/Range.h"
#include "tarnir/model/types/TypeSet.h"
#include "tarnir/text/Writing.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

using namespace Writing;
using enum SerializationContext::SerializationFlag;
using Words = VKIRConstants;

// The `textOf` overloads share a name so that `AtomicRange::serialize` can pass a bound of
// whichever type the variant holds and let overload resolution pick the text.
TarnString textOf(bool value) {
    return value ? Words::trueString_ : Words::falseString_;
}

TarnString textOf(int value) {
    return toText(value);
}

TarnString textOf(float value) {
    return Utils::prepareFloatForPrinting(value);
}

const char* nameOf(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Bool: return Words::boolTypeString_;
        case PrimitiveType::Float: return Words::floatTypeString_;
        case PrimitiveType::Int: return Words::intTypeString_;
    }
    // Reached only by a value outside the three enumerators.
    return "";
}

// Struct fields and type sets share this form: `{a, b}` for two types, `{}` for none.
void writeTypes(std::ostream& out, const TypeVector& types) {
    writeList(out, "{", types, "}", [&](const TypePtr& pType) { out << *pType; });
}

/// Writes a range's bounds, inside "range(type, ...)" unless the context says that the range is nested.
template <class WriteBounds>
void writeRange(std::ostream& out, const Range& range, const SerializationContextPtr& pContext, WriteBounds bounds) {
    // The choice of form depends on a flag, so a null context throws here. `writeAnnotations` does
    // not get this far without one, because `shows` is false for null.
    TARN_CHECK(pContext, "pContext");
    const bool bWrapped = !pContext->isFlagSet(NestedRange);
    // The type stands in the wrapper alone; a nested range gives just its bounds and leaves the
    // type to the text around it.
    if (bWrapped) out << Words::rangeTag_ << '(' << *range.type() << ", ";
    bounds();
    if (bWrapped) out << ')';
}

/// The optional parts that end the line of an operation.
void writeAnnotations(std::ostream& out, const Value& value, const SerializationContextPtr& pContext) {
    // A void operation has no result to use, so it shows neither a use count nor users. The range
    // and the line end below are handled for both cases.
    if (!value.type()->isVoid()) {
        writeUseCount(out, value, pContext);
        if (shows(pContext, ShowUsers)) {
            out << ' ' << Words::usedByTag_;
            // Users are held weakly. One that has been destroyed but is still listed makes the
            // writing throw, which is why the lists of users must be current.
            writeList(out, "(", value.uses(), ")", [&](const WeakPtr<Value>& pUse) {
                const ValuePtr pUser = pUse.lock();
                TARN_CHECK(pUser, "pUser");
                pUser->id().serialize(out, pContext);
            });
        }
    }
    if (value.range() && shows(pContext, ShowRanges)) value.range()->serialize(out << ' ', pContext);
    out << '\n';
}

// Writes `id = mnemonic a, b : type` on a line of its own. A void instruction drops the `id = `
// part, and one without operands goes from the mnemonic straight to the colon. The context is
// dereferenced at once, so `Value::serialize` supplies a default for a null one.
void writeInstruction(std::ostream& out, const Instruction& instruction, const SerializationContextPtr& pContext) {
    pContext->indent(out);
    if (!instruction.type()->isVoid()) {
        instruction.id().serialize(out, pContext);
        out << " = ";
    }
    out << instruction.mnemonic();
    writeList(out, instruction.arity() > 0 ? " " : "", instruction.operands(), " : ", [&](const ValuePtr& pOperand) {
        // Serializing an instruction or a phi writes its whole defining line, so as operands they
        // appear by identifier. Constants, labels and the other kinds write themselves out in
        // full, since their text is the operand.
        if (isa<Instruction>(pOperand) || isa<PhiFunction>(pOperand)) return pOperand->id().serialize(out, pContext);
        pOperand->serialize(out, pContext);
    });
    out << *instruction.type();
    writeAnnotations(out, instruction, pContext);
}

// Unlike an instruction, a phi accepts a null context: it then starts without indentation and its
// identifiers come with their scopes.
void writePhi(std::ostream& out, const PhiFunction& phi, const SerializationContextPtr& pContext) {
    if (pContext) pContext->indent(out);
    phi.id().serialize(out, pContext);
    out << " = " << Words::phiTag_;
    // Each edge writes itself as an operand would, a source value paired with the block it comes
    // from.
    writeList(out, " ", phi.edges(), "      : ", [&](const PhiEdgePtr& pEdge) { pEdge->serialize(out, pContext); });
    out << *phi.type();
    writeAnnotations(out, phi, pContext);
}

void writeEdge(std::ostream& out, const PhiEdge& edge, const SerializationContextPtr& pContext) {
    const ValuePtr pSourceValue = edge.sourceValue();
    // An edge whose source value is gone cannot be written and throws.
    TARN_CHECK(pSourceValue, "pSourceValue");
    out << Words::phiEdgeTag_ << '(';
    // The identifier of a constant says nothing of its value.
    if (isa<ConstantValue>(pSourceValue)) {
        pSourceValue->serialize(out, pContext);
    } else {
        pSourceValue->id().serialize(out, pContext);
    }
    // The block is given by reference, not by its contents, and may come later in the listing; the
    // reader resolves edges after the whole body.
    out << ", " << edge.sourceBlockReference() << ')';
}

// Without the flag an unresolved value looks like a plain identifier. The wrapper marks it for a
// person reading the text.
void writeUnresolved(std::ostream& out, const Value& value, const SerializationContextPtr& pContext) {
    const bool bWrapped = shows(pContext, ShowUnresolved);
    if (bWrapped) out << Words::unresolvedTag_ << '(';
    value.id().serialize(out, pContext);
    if (bWrapped) out << ')';
}

// Only the name of the target is written, so the pointer must have a target or this throws.
void writeFunctionPointer(std::ostream& out, const FunctionPointerValue& pointer) {
    const FunctionPtr pTarget = pointer.targetFunction();
    TARN_CHECK(pTarget, "pTarget");
    out << Words::functionTag_ << '(' << pTarget->name() << ')';
}

}  // namespace

// The text of a type does not depend on the context, so the parameter is ignored.
void Type::serialize(std::ostream& out, const SerializationContextPtr&) const {
    out << *this;
}

std::ostream& operator<<(std::ostream& out, const Type& type) {
    // Types nest by recursion. For an element type written `T`, a vector of four is `T-4`, an
    // array of three is `[3 x T]` and a pointer is `T*`. The brackets keep `[3 x T*]`, an array of
    // pointers, apart from `[3 x T]*`, a pointer to an array.
    switch (type.kind()) {
        case Type::Kind::Atomic: return out << nameOf(as<AtomicType>(&type)->primitiveType());
        case Type::Kind::Vector: {
            const VectorType& vector = *as<VectorType>(&type);
            return out << *vector.elementType() << '-' << toText(vector.vectorDim());
        }
        case Type::Kind::Matrix: {
            // A matrix has float elements by definition here. Two numbers follow the type name,
            // columns first: dimensions 4 and 3 end in `-4-3`, where a vector has a single number.
            const MatrixType& matrix = *as<MatrixType>(&type);
            return out << Words::floatTypeString_ << '-' << toText(matrix.columnDim()) << '-'
                       << toText(matrix.rowDim());
        }
        case Type::Kind::Array: {
            const ArrayType& array = *as<ArrayType>(&type);
            return out << '[' << toText(array.arrayDim()) << " x " << *array.elementType() << ']';
        }
        case Type::Kind::Struct: writeTypes(out, as<StructType>(&type)->fields()); return out;
        case Type::Kind::Pointer: return out << *as<PointerType>(&type)->targetType() << '*';
        case Type::Kind::Image:
            return out << Words::imageTypeString_ << '-' << toText(as<ImageType>(&type)->channelCount());
        case Type::Kind::ImageRef: return out << Words::imageRefTypeString_;
        case Type::Kind::Region: return out << Words::regionTypeString_;
        case Type::Kind::Void: return out << Words::voidTypeString_;
    }
    return out;
}

void TypeSet::serialize(std::ostream& out, const SerializationContextPtr&) const {
    writeTypes(out, types_);
}

void Identifier::serialize(std::ostream& out, const SerializationContextPtr& pContext) const {
    // A missing context counts as a wish for scopes, so text written without one shows full names.
    if (!pContext || pContext->isFlagSet(ShowScopes)) {
        out << fullName();
    } else {
        out << name_;
        // Version 2 of `x` reads `x-2`; an identifier without a version is the bare name.
        if (isVersioned()) out << '-' << toText(version_);
    }
}

std::ostream& operator<<(std::ostream& out, const Identifier& id) {
    return out << id.fullName();
}

// Elements of a vector are written with `bWithType` false, because the vector states the type once
// for all of them.
void AtomicValue::serialize(std::ostream& out, bool bWithType) const {
    if (bWithType) out << Words::constTag_ << '(' << *pType_ << ", ";
    switch (pType_->primitiveType()) {
        case PrimitiveType::Bool: out << textOf(boolValue_); break;
        case PrimitiveType::Float: out << textOf(floatValue_); break;
        case PrimitiveType::Int: out << textOf(intValue_); break;
    }
    if (bWithType) out << ')';
}

void VectorValue::serialize(std::ostream& out, const SerializationContextPtr&) const {
    out << *this;
}

std::ostream& operator<<(std::ostream& out, const VectorValue& value) {
    out << Words::constTag_ << '(' << *value.type();
    // The closing text ends two lists, the elements and the constant itself, so a vector of two
    // reads `(type, (a, b))` after the tag.
    writeList(out, ", (", value.elements(), "))", [&](const auto& pElement) { pElement->serialize(out, false); });
    return out;
}

void MatrixValue::serialize(std::ostream& out, const SerializationContextPtr&) const {
    out << *this;
}

std::ostream& operator<<(std::ostream& out, const MatrixValue& value) {
    out << Words::constTag_ << '(' << *value.type();
    // Elements are grouped by column, each group in its own parentheses: two columns of two give
    // `(type, ((a, b), (c, d)))`.
    writeList(out, ", (", value.elements(), "))", [&](const TarnVector<float>& column) {
        writeList(out, "(", column, ")", [&](float element) { out << textOf(element); });
    });
    return out;
}

void AtomicRange::serialize(std::ostream& out, const SerializationContextPtr& pContext) const {
    const auto text = [](auto bound) { return textOf(bound); };
    writeRange(out, *this, pContext, [&] {
        // A range with equal ends needs one number, as in `[5]`; otherwise both are shown, as in
        // `[0 ... 5]`.
        out << '[' << boost::apply_visitor(text, min_);
        if (!isConstant()) out << " ... " << boost::apply_visitor(text, max_);
        out << ']';
    });
}

void CompositeRange::serialize(std::ostream& out, const SerializationContextPtr& pContext) const {
    writeRange(out, *this, pContext, [&] {
        // The flag is cleared in a frame of its own, so each channel writes its type and the
        // caller's setting returns afterwards. The context is known to exist here, since
        // `writeRange` checks it before calling this.
        const ScopedFrame frame(*pContext);
        pContext->setFlag(NestedRange, false);
        for (const AtomicRangePtr& pChannel : channels_) {
            pChannel->serialize(out, pContext);
            out << ", ";
        }
    });
}

// Picks the text by kind. Instructions and phis write a full line with their definition, while the
// other kinds write a fragment that fits inside an operand list.
void Value::serialize(std::ostream& out, const SerializationContextPtr& pContext) const {
    switch (kind_) {
        case Kind::Instruction: writeInstruction(out, *as<Instruction>(this), orDefault(pContext)); break;
        case Kind::PhiFunction: writePhi(out, *as<PhiFunction>(this), pContext); break;
        case Kind::PhiEdge: writeEdge(out, *as<PhiEdge>(this), pContext); break;
        case Kind::Variable:
        // Their types are given where they are declared, in the globals or the function head, so a
        // use needs just the identifier.
        case Kind::Argument: id_.serialize(out, pContext); break;
        case Kind::ConstantAtomic: as<ConstantAtomicValue>(this)->value()->serialize(out, true); break;
        case Kind::ConstantVector: out << *as<ConstantVectorValue>(this)->value(); break;
        case Kind::ConstantMatrix: out << *as<ConstantMatrixValue>(this)->value(); break;
        case Kind::Unresolved: writeUnresolved(out, *this, pContext); break;
        case Kind::FunctionPointer: writeFunctionPointer(out, *as<FunctionPointerValue>(this)); break;
        case Kind::BasicBlock:
            out << Words::blockTag_ << '(' << as<BasicBlockValue>(this)->targetBlockName() << ')';
            break;
        case Kind::Type: out << Words::typeTag_ << '(' << *pType_ << ')'; break;
        // A dead value has no text; meeting one means that something still refers to it, and the
        // writing throws.
        case Kind::Dead: TARN_FAIL("false");
    }
}

std::ostream& operator<<(std::ostream& out, const Value& value) {
    // Passes null on, so variables and arguments appear with their scopes, whereas an instruction
    // gets a default context and appears without them.
    value.serialize(out, nullptr);
    return out;
}

}  // namespace Tarn::DazedIdarodar::ir
