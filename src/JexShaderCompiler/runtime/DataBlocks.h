#pragma once

// The records that generated code, the sampling library and the CPU runtimes exchange. Machine code addresses their
// fields at fixed offsets, so this header is their one definition and DataBlocks.cpp pins every offset.

#include <array>
#include <cstddef>
#include <cstdint>

#include "JexShaderCompiler/support/CallingConvention.h"

class JEXRuntimeContext;

inline constexpr std::uint32_t kJEXPixelsPerGroup = 4;
inline constexpr std::uint32_t kJEXNumConstantBuffers = 128;
inline constexpr std::uint32_t kJEXNumResources = 16;
inline constexpr std::uint32_t kJEXNumMaskLevels = 128;

/// A program's temporaries and indexable arrays come first; the registers behind them belong to the code generators.
inline constexpr std::uint32_t kJEXNumTemps = 8192;
inline constexpr std::uint32_t kJEXPrimitiveIdRegister = 8193;
inline constexpr std::uint32_t kJEXSampleResultRegister = 8194;
inline constexpr std::uint32_t kJEXSampleArgumentRegister = 8195;  ///< Coordinates, then the x and the y gradient.
inline constexpr std::uint32_t kJEXNumRegisters = 8198;

/// Four 32-bit words: x, y, z and w of one pixel, or one component of four pixels.
struct alignas(16) JEXVector {
    std::uint32_t lanes[4];

    static constexpr JEXVector broadcast(std::uint32_t word) { return {{word, word, word, word}}; }
    friend bool operator==(const JEXVector&, const JEXVector&) = default;
};

using JEXScalarRegister = JEXVector;

/// One register of four pixels: their four x values, then their y, z and w values.
struct JEXSOARegister {
    JEXVector components[4];

    /// Four pixels that all hold `pixel`.
    static constexpr JEXSOARegister broadcast(const JEXScalarRegister& pixel) {
        const auto& [x, y, z, w] = pixel.lanes;
        return {{JEXVector::broadcast(x), JEXVector::broadcast(y), JEXVector::broadcast(z), JEXVector::broadcast(w)}};
    }
};

/// Entry m is all ones in lane k when bit k of m is set.
inline constexpr std::array<JEXVector, 16> laneMaskTable = [] {
    std::array<JEXVector, 16> table{};
    for (unsigned mask = 0; mask < table.size(); ++mask) {
        for (unsigned lane = 0; lane < 4; ++lane) table[mask].lanes[lane] = (mask >> lane & 1) ? ~0u : 0u;
    }
    return table;
}();

/// The position of per-pixel code in its output row and, for point-wise code, in its input row.
struct JEXRowCursor {
    void* m_pOut = nullptr;
    std::int32_t m_x = 0;  ///< The first pixel of the current group; writing the group advances it.
    const void* m_pIn = nullptr;
    std::int32_t m_xEnd = 0;
    std::int32_t m_nOutChannels = 0;
    std::int32_t m_nInChannels = 0;
    JEXRuntimeContext* m_pContext = nullptr;  ///< Row writers store its SOA output register 0.
    /// Code that writes the rows itself may write whole groups past the caches: every pixel's address is a multiple
    /// of 16, and the rows together are too large for the caches to keep. Such stores are ordered with later ones
    /// only by a fence, which the caller issues once the rows are written.
    std::int32_t m_bWriteAroundCaches = 0;
};

struct JEXResourceDesc;

/// Samples at four positions: `pCoordinates[0]` holds their x values and `pCoordinates[1]` their y values.
using JEXSampleFn = void(JEX_CALL*)(const JEXVector* pCoordinates, const JEXResourceDesc* pImage,
                                    JEXSOARegister* pResult) noexcept;
using JEXRowReadFn = void(JEX_CALL*)(JEXRowCursor* pCursor, JEXSOARegister* pResult) noexcept;
using JEXRowWriteFn = void(JEX_CALL*)(JEXRowCursor* pCursor) noexcept;

/// An input image. Every byte offset into it must fit a signed 32-bit integer.
struct JEXResourceDesc {
    std::uint64_t m_width = 0;
    std::uint64_t m_height = 0;
    std::uint64_t m_bitsPerPixel = 0;  ///< resinfo reports this word as the size of a texture array.
    std::uint32_t m_nLevels = 0;       ///< The entries of the slot's level table; images have none.
    std::uint32_t m_reserved[5] = {};
    JEXSampleFn m_pfnSampleNearest = nullptr;
    JEXSampleFn m_pfnSampleBilinear = nullptr;
    const void* m_pData = nullptr;
    std::uint32_t m_nChannels = 0;
    std::uint32_t m_bytesPerChannel = 0;
    std::uint32_t m_formatKind = 0;
    float m_scale = 0;
    JEXVector m_rowStride = {};  ///< In bytes, the same in every lane.
    JEXVector m_pixelSize = {};  ///< In bytes, the same in every lane.
};

/// What resinfo reads about one level of a resource. Levels lie 16 bytes apart, so a depth is the next level's width.
struct JEXResourceLevel {
    std::uint64_t m_width;
    std::uint64_t m_height;
};

/// The run-time services that generated code reaches through either data block.
struct JEXCallState {
    void* m_pSavedStack = nullptr;  ///< Written on entry by code that may leave from inside a subroutine.
    std::uint64_t m_reserved = 0;
    JEXRowCursor* m_pRowCursor = nullptr;
    JEXRowWriteFn m_pfnRowWriter = nullptr;
    JEXRowReadFn m_pfnRowReader = nullptr;
    std::int32_t* m_pExceptionFlag = nullptr;  ///< Set to 1 by code that meets a run-time error.
};

/// The data block of Scalar and Packed code. Its registers start out uninitialised.
struct JEXScalarRuntimeData {
    JEXScalarRuntimeData();
    JEXScalarRuntimeData(const JEXScalarRuntimeData&) = delete;

    void setRowFunctions(JEXRowCursor* pCursor, JEXRowWriteFn writer, JEXRowReadFn reader);

    JEXScalarRegister m_registers[kJEXNumRegisters];
    JEXScalarRegister* m_pInputs = &m_guard;
    const JEXScalarRegister* m_pConstantBuffers[kJEXNumConstantBuffers] = {};
    JEXScalarRegister* m_pOutputs = &m_guard;
    const void* m_pImmediateConstants = &m_guard;
    JEXScalarRegister m_guard;  ///< Recognisable words behind every pointer that nobody has set.
    JEXScalarRegister m_zeroRegisters[4] = {};
    const JEXScalarRegister* m_pZeroRegisters = m_zeroRegisters;  ///< Stands in for an element out of range.
    const JEXResourceDesc* m_pResources[kJEXNumResources] = {};
    const JEXResourceLevel* m_pResourceBuffers[kJEXNumResources] = {};
    void* m_pReserved = nullptr;
    std::uint32_t m_constantBufferSizes[kJEXNumConstantBuffers] = {};  ///< In registers.
    JEXCallState m_call;
    std::byte m_unused[2112];
    std::array<JEXVector, 16> m_laneMasks = laneMaskTable;
};

/// The data block of SOA code, which works on four pixels at once. Its registers start out uninitialised.
struct alignas(64) JEXSOARuntimeData {
    /// Bit i stands for pixel i.
    struct alignas(16) PixelMask {
        std::uint32_t bits;
    };

    JEXSOARuntimeData();
    JEXSOARuntimeData(const JEXSOARuntimeData&) = delete;

    void setRowFunctions(JEXRowCursor* pCursor, JEXRowWriteFn writer, JEXRowReadFn reader);

    JEXSOARegister m_registers[kJEXNumRegisters];
    JEXSOARegister* m_pInputs = &m_guard;
    const JEXSOARegister* m_pConstantBuffers[kJEXNumConstantBuffers] = {};
    JEXSOARegister* m_pOutputs = &m_guard;
    const void* m_pImmediateConstants = &m_guard;
    JEXSOARegister m_guard;
    JEXSOARegister m_zeroRegisters[4] = {};
    const JEXSOARegister* m_pZeroRegisters[4] = {m_zeroRegisters, m_zeroRegisters, m_zeroRegisters, m_zeroRegisters};
    const JEXResourceDesc* m_pResources[kJEXNumResources] = {};
    const JEXResourceLevel* m_pResourceBuffers[kJEXNumResources] = {};
    void* m_pReserved = nullptr;
    JEXVector m_constantBufferSizes[kJEXNumConstantBuffers] = {};  ///< In registers, the same in every lane.
    JEXCallState m_call;
    std::byte m_unused[32];
    PixelMask m_executionMasks[1 + kJEXNumMaskLevels];  ///< Level 0 is a working mask that belongs to no construct.
    PixelMask m_returnMask;                             ///< The pixels that have not returned.
    std::array<JEXVector, 16> m_laneMasks = laneMaskTable;
};

/// Expression DAGs name the pointer slots by their offsets in the one-pixel block, whatever the code shape.
inline constexpr std::uint32_t kJEXInputPointerOffset = offsetof(JEXScalarRuntimeData, m_pInputs);
inline constexpr std::uint32_t kJEXConstantBufferPointersOffset = offsetof(JEXScalarRuntimeData, m_pConstantBuffers);
inline constexpr std::uint32_t kJEXOutputPointerOffset = offsetof(JEXScalarRuntimeData, m_pOutputs);
inline constexpr std::uint32_t kJEXImmediateConstantsPointerOffset =
    offsetof(JEXScalarRuntimeData, m_pImmediateConstants);
