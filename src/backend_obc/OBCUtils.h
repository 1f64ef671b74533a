#pragma once

#include <cstdint>

#include "platform/core/Containers.h"

namespace Tarn::DazedIdarodar::OBCUtils {

// ---- Bytes and bits. Positions count bits from the most significant one of the first byte. ----

/// A field that lies within one byte.
struct BitRange {
    int firstBit_;
    int nBits_;
};

/// Integers are little-endian.
void writeUInt16(unsigned char* pBytes, int bitPosition, std::uint16_t value);
std::uint16_t readUInt16(const unsigned char* pBytes, int bitPosition);
std::uint32_t readUInt32(const unsigned char* pBytes);

/// Floats are big-endian.
void writeFloat(unsigned char* pBytes, int bitPosition, float value);
float readFloat(const unsigned char* pBytes, int bitPosition);

void writeBits(unsigned char* pBytes, BitRange range, unsigned value);
unsigned readBits(const unsigned char* pBytes, BitRange range);

TarnString hexByte(unsigned char byte);

// ---- Component masks, in which x is the highest of four bits and w the lowest. ----

inline constexpr int kRegisterWidth = 4;
inline constexpr unsigned kMaskX = 8;
inline constexpr unsigned kMaskXYZW = 15;

/// The mask of `count` adjacent components that begin with component number `first`.
constexpr unsigned componentMask(int first, int count = 1) {
    return (kMaskXYZW & ~(kMaskXYZW >> count)) >> first;
}

int nBitsSet(unsigned mask);

/// Where the one bit of `testMask` stands among the bits of `mask`, counted from x.
int bitPosition(unsigned mask, unsigned testMask);

/// Up to `nSetBits` bits of `mask`, after skipping `first` of them.
unsigned subset(unsigned mask, int first, int nSetBits);

int nMaxAdjacentFreeComponents(unsigned usedMask);

/// The first run of `n` free components, which must exist.
unsigned adjacentFreeComponentMask(unsigned usedMask, int n);

}  // namespace Tarn::DazedIdarodar::OBCUtils
