/*
 * Finds room for scalars, vectors, matrices and arrays in a growing list of four-component
 * registers. A reservation creates shared components that the returned value owns, while the
 * register keeps weak pointers to them, so dropping the value is what frees its place. Searches go
 * through the candidate set for the wanted width, which growth fills and pinning thins out. Each
 * actual reservation passes through the overload that takes a register and a mask, and there the
 * limit of the file is enforced.
 */
#include "backend_obc/OBCRegisterFile.h"

#include <algorithm>

#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

using OBCUtils::componentMask;
using OBCUtils::kMaskXYZW;
using OBCUtils::kRegisterWidth;

RegisterFileFull::RegisterFileFull(RegisterType type, int nRegisters)
    : InternalException(__FILE__, __LINE__, "( registerIndex & OBCConstants::registerTypeMask_ ) == 0"),
      type_(type),
      nRegisters_(nRegisters) {}

// Worked out afresh on each call, because nothing tells the register when a value dies.
unsigned OBCRegisterUsage::mask() const {
    unsigned used = 0;
    for (int i = 0; i < kRegisterWidth; ++i) {
        if (!components_[i].expired()) used |= componentMask(i);
    }
    return used;
}

OBCValue::Components OBCRegisterUsage::reserve(unsigned mask) {
    TARN_CHECK(mask < maxMaskValue, "int( mask ) < maxMaskValue");
    TARN_CHECK((mask & this->mask()) == 0, "!p");
    OBCValue::Components reserved;
    for (int i = 0; i < kRegisterWidth; ++i) {
        // Only the returned list owns the new component; a caller that drops it frees the
        // component at once.
        if (mask & componentMask(i)) components_[i] = reserved.emplace_back(makeShared<OBCRegisterComponent>());
    }
    return reserved;
}

OBCValue OBCRegisterFile::reserveVector(int nComponents) {
    TARN_CHECK(nComponents >= 0 && nComponents <= kRegisterWidth, "nComponents <= 4");
    // Candidates take only pinned values into account, so the present use must still be checked.
    for (const int index : candidates_[nComponents]) {
        const OBCRegisterUsage& usage = registers_[index];
        if (usage.nMaxAdjacentFreeComponents() >= nComponents)
            return reserve(index, usage.adjacentFreeComponentMask(nComponents));
    }
    return reserve(size(), componentMask(0, nComponents));
}

OBCValue OBCRegisterFile::reserveMatrix(int size) {
    TARN_CHECK(2 <= size && size <= kRegisterWidth, "2 <= matrixSize && matrixSize <= 4");
    // All four elements of a 2x2 matrix share one register, whereas larger ones take a register
    // for each column.
    if (size == 2) {
        const OBCValue elements = reserveVector(4);
        return {elements.registerIndex(), size, elements.components()};
    }
    const int first = findColumns(size);
    growTo(first + size + 1);  // The spare register stays free, and decides where an array would begin.
    return {first, size, reserveInEach(first, size, componentMask(0, size))};
}

OBCValue OBCRegisterFile::reserveArray(int nElements) {
    const int first = size();
    // Rounds up to whole registers: 5 elements need (5 - 1) / 4 + 1 = 2.
    const int nRegisters = (nElements - 1) / kRegisterWidth + 1;
    return {type_, first, nElements, reserveInEach(first, nRegisters, kMaskXYZW), OBCValue::Array()};
}

OBCValue OBCRegisterFile::reserve(int registerIndex, unsigned mask) {
    // Only what is reserved counts: the spare register behind a matrix may lie beyond the last.
    if (registerIndex >= kRegistersPerFile) throw RegisterFileFull(type_, registerIndex + 1);
    growTo(registerIndex + 1);
    return {type_, registerIndex, mask, registers_.at(registerIndex).reserve(mask)};
}

OBCValue OBCRegisterFile::reserve(const OBCValue& like) {
    return like.isMatrix() ? reserveMatrix(like.matrixSize()) : reserveVector(like.nComponents());
}

void OBCRegisterFile::pin(const OBCValue& value) {
    if (value.isMatrix()) {
        for (int column = 0; column < value.matrixSize(); ++column) pin(value[column]);
        return;
    }
    const int index = value.registerIndex();
    // The room is measured against pinned components alone, since others may become free again.
    // With only x pinned it is 3, so the register leaves the set for width 4 and stays in those
    // for 3 and below.
    const int room = OBCUtils::nMaxAdjacentFreeComponents(registers_[index].pin(value.mask()));
    for (int width = room + 1; width <= kRegisterWidth; ++width) candidates_[width].erase(index);
}

void OBCRegisterFile::growTo(int nRegisters) {
    while (size() < nRegisters) {
        // The size is the index of the register about to be added, so this must come before it is
        // appended.
        for (TarnSet<int>& candidates : candidates_) candidates.insert(candidates.end(), size());
        registers_.emplace_back();
    }
}

/// The start of the first run of registers that can each take a column. It may reach beyond the end of the file.
int OBCRegisterFile::findColumns(int matrixSize) const {
    int first = 0;
    int end = 0;
    for (const int index : candidates_[matrixSize]) {
        // A column has to start at the first component. A register with only x in use has three
        // free in a row, yet cannot hold a column of three.
        if (registers_[index].mask() & componentMask(0, matrixSize)) continue;
        if (index != end) first = index;
        end = index + 1;
        if (end - first == matrixSize) return first;
    }
    // A run that touches the end can go on in new registers. With size 3, four registers and only
    // register 1 blocked, the run starts at 2 and needs register 4 to be added. If the last
    // register is blocked, the matrix starts behind it.
    return end == size() ? first : size();
}

OBCValue::Components OBCRegisterFile::reserveInEach(int firstRegister, int nRegisters, unsigned mask) {
    OBCValue::Components all;
    // If a later register is refused, the exception destroys the list and so frees those already
    // taken.
    for (int i = 0; i < nRegisters; ++i)
        std::ranges::copy(reserve(firstRegister + i, mask).components(), std::back_inserter(all));
    return all;
}

}  // namespace Tarn::DazedIdarodar
