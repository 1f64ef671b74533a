/*
 * Maps the IR's types to register layouts: the components in a register, the registers that a
 * value fills, and the matching TType. Pointers are followed to their target first, and arrays
 * take their basic type from their elements. Types without a layout end in TARN_FAIL. Void has a
 * register count of zero but no component count, so callers must sort it out before they ask for a
 * TType.
 */
#include "backend_jex/translate/RegisterTypes.h"

#include "platform/core/Exceptions.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar {
namespace {

using Kind = ir::Type::Kind;

const ir::Type& withoutPointer(const ir::Type& type) {
    const auto* pPointer = ir::as<ir::PointerType>(&type);
    return pPointer ? withoutPointer(*pPointer->targetType()) : type;
}

}  // namespace

uint32_t componentCount(const ir::Type& type) {
    switch (type.kind()) {
        case Kind::Atomic:
        case Kind::ImageRef: return 1;
        case Kind::Region: return 4;
        case Kind::Vector: return ir::as<ir::VectorType>(&type)->vectorDim();
        case Kind::Matrix: return ir::as<ir::MatrixType>(&type)->columnDim();
        case Kind::Image: return ir::as<ir::ImageType>(&type)->channelCount();
        case Kind::Pointer: return componentCount(withoutPointer(type));
        case Kind::Array: TARN_FAIL("!pType->isArray()");
        default: TARN_FAIL("false");
    }
}

uint32_t registerCountOfType(const ir::Type& type) {
    switch (type.kind()) {
        case Kind::Void: return 0;
        // Matrices are taken as square: a 3x3 one fills three registers with three components
        // each.
        case Kind::Matrix: return componentCount(type);
        case Kind::Pointer: return registerCountOfType(withoutPointer(type));
        case Kind::Array: {
            const auto* pArray = ir::as<ir::ArrayType>(&type);
            // The cap keeps a huge count from wrapping to a small one when it is narrowed, so the
            // temp allocators still refuse it. Five 3x3 matrices take 5 * 3 = 15 registers.
            return std::min<size_t>(pArray->arrayDim() * registerCountOfType(*pArray->elementType()), UINT32_MAX);
        }
        case Kind::Struct: TARN_FAIL("false && \"invalid type\"");
        default: return 1;
    }
}

bool globalsHaveComponentCount(const ir::Module& module, bool bOutputs, uint32_t fewest, uint32_t most) {
    return std::ranges::all_of(module.globals(), [&](const ir::VariableValuePtr& pGlobal) {
        const ir::Type& type = *pGlobal->type();
        // Globals of the other kind are passed over, so a module with none of the kind asked for
        // answers true.
        if (!(bOutputs ? type.isPointer() : type.isImage())) return true;
        return fewest <= componentCount(type) && componentCount(type) <= most;
    });
}

TBasicType elementTBasicType(const ir::Type& type) {
    switch (type.kind()) {
        case Kind::Void: return EbtVoid;
        case Kind::Atomic: return type.isAtomicFloat() ? EbtFloat : type.isAtomicInt() ? EbtInt : EbtBool;
        case Kind::Matrix: return EbtFloat;
        case Kind::Region: return EbtRegion;
        case Kind::Image:
        case Kind::ImageRef: return EbtImageRef;
        case Kind::Vector: return elementTBasicType(*ir::as<ir::VectorType>(&type)->elementType());
        case Kind::Array: return elementTBasicType(*ir::as<ir::ArrayType>(&type)->elementType());
        case Kind::Pointer: return elementTBasicType(withoutPointer(type));
        default: TARN_FAIL("false");
    }
}

TType ttypeOf(const ir::Type& type, TQualifier qualifier) {
    const ir::Type& target = withoutPointer(type);
    if (const auto* pArray = ir::as<ir::ArrayType>(&target)) {
        TType array = ttypeOf(*pArray->elementType(), qualifier);
        array.setArraySize(static_cast<int>(pArray->arrayDim()));
        return array;
    }
    return TType(elementTBasicType(target), qualifier, componentCount(target), target.isMatrix());
}

}  // namespace Tarn::DazedIdarodar
