/*
 * Reads and writes the numbers and bit fields of byte code, and does the arithmetic on four-bit
 * component masks. Bit positions count from the most significant bit of the first byte, so
 * position 8 is the top bit of the second. Integers are stored low byte first but floats high byte
 * first, and each reader must mirror its writer. In masks the first component is the highest bit,
 * which the counting and run searches rely on.
 */
#include "backend_obc/OBCUtils.h"

#include <bit>

#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::OBCUtils {
namespace {

int byteOffset(int bitPosition) {
    TARN_CHECK(bitPosition % 8 == 0, "( bitPosition % 8 ) == 0");
    return bitPosition / 8;
}

/// The number of bits below the field in its byte.
int shiftOf(BitRange range) {
    // For a field of 2 bits at position 50 this is 8 - 2 - 2 = 4. A negative result means that the
    // field would cross into the next byte.
    const int shift = 8 - range.firstBit_ % 8 - range.nBits_;
    TARN_CHECK(shift >= 0, "offsetFromLeft + range.nBits_ <= 8");
    return shift;
}

unsigned lowBits(int count) {
    return (1u << count) - 1;
}

/// Zero when there is no such run.
unsigned firstFreeRun(unsigned usedMask, int n) {
    TARN_CHECK(usedMask <= kMaskXYZW, "mask < 16");
    // Tries the runs from the first component on, so the earliest that fits wins.
    for (int first = 0; first + n <= kRegisterWidth; ++first) {
        if (const unsigned run = componentMask(first, n); (run & usedMask) == 0) return run;
    }
    return 0;
}

}  // namespace

void writeUInt16(unsigned char* pBytes, int bitPosition, std::uint16_t value) {
    pBytes += byteOffset(bitPosition);
    pBytes[0] = value & 0xFF;
    pBytes[1] = value >> 8;
}

std::uint16_t readUInt16(const unsigned char* pBytes, int bitPosition) {
    pBytes += byteOffset(bitPosition);
    return pBytes[0] | pBytes[1] << 8;
}

std::uint32_t readUInt32(const unsigned char* pBytes) {
    // The upper half is widened to unsigned before the shift; as an int, a set top bit would be
    // shifted into the sign.
    return readUInt16(pBytes, 0) | std::uint32_t{readUInt16(pBytes, 16)} << 16;
}

void writeFloat(unsigned char* pBytes, int bitPosition, float value) {
    pBytes += byteOffset(bitPosition);
    const auto bits = std::bit_cast<std::uint32_t>(value);
    // 1.0f, whose bits are 0x3F800000, is stored as 3f 80 00 00.
    for (const int shift : {24, 16, 8, 0}) *pBytes++ = bits >> shift & 0xFF;
}

float readFloat(const unsigned char* pBytes, int bitPosition) {
    pBytes += byteOffset(bitPosition);
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < sizeof bits; ++i) bits = bits << 8 | pBytes[i];
    return std::bit_cast<float>(bits);
}

void writeBits(unsigned char* pBytes, BitRange range, unsigned value) {
    const int shift = shiftOf(range);
    const unsigned field = lowBits(range.nBits_) << shift;
    unsigned char& byte = pBytes[range.firstBit_ / 8];
    // Neighbouring fields in the byte keep their bits, and bits of the value too high for the
    // field are dropped.
    byte = (byte & ~field) | (value << shift & field);
}

unsigned readBits(const unsigned char* pBytes, BitRange range) {
    const int shift = shiftOf(range);
    return pBytes[range.firstBit_ / 8] >> shift & lowBits(range.nBits_);
}

TarnString hexByte(unsigned char byte) {
    constexpr char kDigits[] = "0123456789abcdef";
    return {kDigits[byte / 16], kDigits[byte % 16]};
}

int nBitsSet(unsigned mask) {
    TARN_CHECK(mask <= kMaskXYZW, "mask < 16");
    return std::popcount(mask);
}

int bitPosition(unsigned mask, unsigned testMask) {
    TARN_CHECK(nBitsSet(testMask) == 1, "nBitsSet( testMask ) == 1");
    // Counts the set bits above the tested one. For mask 1011 and test bit 0010, the bits kept are
    // 1000, so the position is 1.
    return nBitsSet(mask & ~(2 * testMask - 1));
}

unsigned subset(unsigned mask, int first, int nSetBits) {
    TARN_CHECK(nBitsSet(mask) >= nSetBits, "nBitsSet( mask ) >= nSetBits");
    unsigned result = 0;
    int position = 0;
    for (unsigned bit = kMaskX; bit != 0; bit >>= 1) {
        if (!(mask & bit)) continue;
        // Positions count set bits only: from mask 1011, first 1 and two bits give 0011.
        if (position >= first && position < first + nSetBits) result |= bit;
        ++position;
    }
    return result;
}

int nMaxAdjacentFreeComponents(unsigned usedMask) {
    // The search ends at four at the latest, as no run of five fits. With 0100 in use the result
    // is 2.
    int n = 0;
    while (firstFreeRun(usedMask, n + 1) != 0) ++n;
    return n;
}

unsigned adjacentFreeComponentMask(unsigned usedMask, int n) {
    // A width out of range gives an empty mask, but a valid width without room throws below.
    if (n <= 0 || n > kRegisterWidth) return 0;
    const unsigned run = firstFreeRun(usedMask, n);
    TARN_CHECK(run != 0, "false");
    return run;
}

}  // namespace Tarn::DazedIdarodar::OBCUtils
