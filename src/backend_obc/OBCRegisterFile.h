#pragma once

#include <array>

#include "backend_obc/OBCInstructionSet.h"
#include "backend_obc/OBCUtils.h"
#include "backend_obc/OBCValue.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

/// An operand names its register in 15 bits, so each file has this many.
inline constexpr int kRegistersPerFile = OBCConstants::registerTypeMask_;

/// A value needs a register beyond the last of its file. The restrictions check catches it to say where; anywhere
/// else it is the broken invariant that it derives from.
class RegisterFileFull : public InternalException {
public:
    RegisterFileFull(RegisterType type, int nRegisters);

    RegisterType type() const { return type_; }
    /// How many registers the file would have to hold.
    int nRegisters() const { return nRegisters_; }

private:
    RegisterType type_;
    int nRegisters_;
};

/// Watches which components of one register some value still holds.
class OBCRegisterUsage {
public:
    using OBCRegisterComponent = DazedIdarodar::OBCRegisterComponent;
    static constexpr unsigned maxMaskValue = 16;

    /// The components in use.
    unsigned mask() const;
    int nMaxAdjacentFreeComponents() const { return OBCUtils::nMaxAdjacentFreeComponents(mask()); }
    unsigned adjacentFreeComponentMask(int n) const { return OBCUtils::adjacentFreeComponentMask(mask(), n); }

    /// They must all be free.
    OBCValue::Components reserve(unsigned mask);

    /// Notes that these components will never be free again, and returns all of which that is known.
    unsigned pin(unsigned mask) { return pinnedMask_ |= mask; }

private:
    std::array<WeakPtr<OBCRegisterComponent>, OBCUtils::kRegisterWidth> components_;
    unsigned pinnedMask_ = 0;
};

/// Hands out the lowest free registers that fit, and grows when there are none, up to `kRegistersPerFile`. Nothing is
/// given back explicitly: a component is free again once the last value that holds it is gone.
class OBCRegisterFile {
public:
    explicit OBCRegisterFile(RegisterType type) : type_(type) {}

    OBCValue reserveScalar() { return reserveVector(1); }
    OBCValue reserveVector(int nComponents);
    OBCValue reserveMatrix(int size);
    /// Always in new registers.
    OBCValue reserveArray(int nElements);
    /// Exactly these components.
    OBCValue reserve(int registerIndex, unsigned mask);
    /// A value of the same shape.
    OBCValue reserve(const OBCValue& like);

    /// Promises that the value lives as long as the file is used. That moves nothing, but spares later searches its
    /// registers, which would otherwise make a compile quadratic in the number of variables.
    void pin(const OBCValue& value);

private:
    int size() const { return static_cast<int>(registers_.size()); }
    void growTo(int nRegisters);
    int findColumns(int matrixSize) const;
    OBCValue::Components reserveInEach(int firstRegister, int nRegisters, unsigned mask);

    TarnVector<OBCRegisterUsage> registers_;
    RegisterType type_;
    /// For each width, the registers in which pinned values leave room for it.
    std::array<TarnSet<int>, OBCUtils::kRegisterWidth + 1> candidates_;
};

}  // namespace Tarn::DazedIdarodar
