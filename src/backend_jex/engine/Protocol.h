#pragma once

#include <array>
#include <cstdint>

#include "platform/os/Channel.h"

// How a host talks to the test engine, a process that compiles and runs per-pixel code in its stead.
//
// The host sends a header and perhaps a payload. Some commands have a reply, which is bare bytes of a size that the
// host knows. What is small goes through the stream, and the rest through shared memory. Only a compile has a status,
// since a kernel may be beyond the JIT: an engine that cannot go on otherwise exits, and the host finds the channel
// hung up, and the exit status.

namespace Tarn::DazedIdarodar::Engine {

inline constexpr char kProgramName[] = "JEXTesterBE.exe";
/// The engine's exit status after a kernel's code raised its exception flag.
inline constexpr int kKernelFailed = 3;

/// The numbers between these mean nothing, and the engine passes over them.
enum class Command : uint32_t {
    addKernel = 0,            ///< Replies the index of a new, empty kernel.
    setKernel = 1,            ///< uint32_t
    setInstructionCount = 2,  ///< uint32_t
    compile = 3,              ///< SM4 records. Replies a `CompileReply`, then its text.
    setFlags = 4,             ///< The JIT's `OptionFlags`.

    setSlot = 5,        ///< uint32_t
    setRegister = 6,    ///< uint32_t
    writeValue = 7,     ///< `RegisterValue`
    writeRegister = 8,  ///< `ConstantRegister`
    makeSeries = 9,     ///< Broadcasts the register, and makes the slot a series.
    broadcast = 10,     ///< Copies the register to all four pixels.
    growSlot = 11,      ///< To as many registers as `setRegister` said.

    setImage = 13,        ///< uint32_t
    describeInput = 15,   ///< `ImageDescription`
    describeOutput = 16,  ///< `ImageDescription`
    loadInput = 17,       ///< The pixels.
    setRectangle = 18,    ///< `Rectangle`

    setRegisterType = 19,   ///< uint32_t
    setRegisterCount = 20,  ///< uint32_t
    selectRegisters = 24,   ///< `RegisterRequest`
    readRegisters = 25,     ///< Replies their values.
    disassemble = 26,       ///< Replies the length of the text as a uint32_t, then the text.

    setRunCount = 27,  ///< uint32_t
    run = 28,          ///< Signals `kReady` when it is done.
    readOutput = 29,   ///< Replies the pixels.
    quit = 30,
};

/// A kernel's general code is compiled first, and the engine streams the input of the second.
inline constexpr uint32_t kGeneralKernel = 0;
inline constexpr uint32_t kPointwiseKernel = 1;

enum Event : std::size_t {
    kReady,        ///< The engine has started, finished a run, or is done with the shared memory.
    kEngineReads,  ///< The engine is waiting for a message.
    kHostReads,    ///< The host is waiting for a reply in the stream.
    kNumEvents,
};

/// One full-HD picture of three floats a pixel.
inline constexpr std::size_t kMappingSize = 1920 * 1080 * 3 * sizeof(float);
inline constexpr OS::Channel::Shape kChannelShape{kMappingSize, kNumEvents};

enum class TransferMode : uint32_t { none, inlined, mapped };

struct Header {
    Command command;
    TransferMode mode;
    uint64_t payloadSize;
};

/// The most that goes through the stream at once, be it a reply or a header with its payload.
inline constexpr std::size_t kMaxMessageSize = 128;

constexpr TransferMode transferModeFor(uint64_t payloadSize) {
    if (payloadSize == 0) return TransferMode::none;
    return payloadSize <= kMaxMessageSize - sizeof(Header) ? TransferMode::inlined : TransferMode::mapped;
}

/// What became of a compile, as the host is to throw it.
enum class CompileOutcome : uint32_t {
    compiled,
    outOfMemory,
    beyondLimit,      ///< `BeyondLimitException`
    nestedTooDeeply,  ///< The JIT's limit on ifs and loops.
    maskLevels,       ///< The JIT's limit on branches and loops that differ between pixels.
    fault,            ///< `InternalException`
};

struct CompileReply {
    CompileOutcome outcome;
    uint32_t textLength;
};

struct ImageDescription {
    uint32_t width;
    uint32_t height;
    uint32_t rowBytes;
    uint32_t nChannels;
    uint32_t pixelSize;
    uint32_t reserved[3] = {};

    uint64_t byteSize() const { return uint64_t{rowBytes} * height; }
};

using RegisterValue = std::array<int32_t, 4>;

struct ConstantRegister {
    RegisterValue value;
    uint32_t slot;
    uint32_t index;
};

struct Rectangle {
    float x0, y0, x1, y1;
};

struct RegisterRequest {
    uint32_t type;
    uint32_t count;
    uint32_t first;  ///< The register, or a constant's slot.
    uint32_t element;
};

static_assert(sizeof(Header) == 16 && sizeof(CompileReply) == 8 && sizeof(ImageDescription) == 32 &&
              sizeof(ConstantRegister) == 24 && sizeof(Rectangle) == 16 && sizeof(RegisterRequest) == 16);

template <class T>
std::span<const std::byte> bytesOf(const T& record) {
    return std::as_bytes(std::span(&record, 1));
}

template <class T>
std::span<std::byte> writableBytesOf(T& record) {
    return std::as_writable_bytes(std::span(&record, 1));
}

}  // namespace Tarn::DazedIdarodar::Engine
