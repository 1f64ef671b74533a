#pragma once

#include "tarnir/model/types/Type.h"

namespace Tarn::DazedIdarodar::ir {

// The types that instructions compute with. Every call makes a new object.

// clang-format off
inline AtomicTypePtr getBoolType() { return AtomicType::create(PrimitiveType::Bool); }
inline AtomicTypePtr getIntType() { return AtomicType::create(PrimitiveType::Int); }
inline AtomicTypePtr getFloatType() { return AtomicType::create(PrimitiveType::Float); }

inline SharedPtr<VectorType> getBool2Type() { return VectorType::create(getBoolType(), 2); }
inline SharedPtr<VectorType> getBool3Type() { return VectorType::create(getBoolType(), 3); }
inline SharedPtr<VectorType> getBool4Type() { return VectorType::create(getBoolType(), 4); }
inline SharedPtr<VectorType> getInt2Type() { return VectorType::create(getIntType(), 2); }
inline SharedPtr<VectorType> getInt3Type() { return VectorType::create(getIntType(), 3); }
inline SharedPtr<VectorType> getInt4Type() { return VectorType::create(getIntType(), 4); }
inline SharedPtr<VectorType> getFloat2Type() { return VectorType::create(getFloatType(), 2); }
inline SharedPtr<VectorType> getFloat3Type() { return VectorType::create(getFloatType(), 3); }
inline SharedPtr<VectorType> getFloat4Type() { return VectorType::create(getFloatType(), 4); }

inline SharedPtr<MatrixType> getFloat2x2Type() { return MatrixType::create(2, 2); }
inline SharedPtr<MatrixType> getFloat3x3Type() { return MatrixType::create(3, 3); }
inline SharedPtr<MatrixType> getFloat4x4Type() { return MatrixType::create(4, 4); }

inline SharedPtr<ImageType> getImage1Type() { return ImageType::create(1); }
inline SharedPtr<ImageType> getImage2Type() { return ImageType::create(2); }
inline SharedPtr<ImageType> getImage3Type() { return ImageType::create(3); }
inline SharedPtr<ImageType> getImage4Type() { return ImageType::create(4); }

inline SharedPtr<ImageRefType> getImageRefType() { return ImageRefType::create(); }
inline SharedPtr<RegionType> getRegionType() { return RegionType::create(); }
inline SharedPtr<VoidType> getVoidType() { return VoidType::create(); }
// clang-format on

}  // namespace Tarn::DazedIdarodar::ir
