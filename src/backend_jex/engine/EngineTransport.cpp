/*
 * Moves commands, payloads and replies over the channel to the host. Small data goes through the
 * channel itself and large data through shared memory, with signals to say whose turn it is.
 */
#include "backend_jex/engine/EngineTransport.h"

#include <algorithm>

#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::Engine {

Message EngineTransport::receive() const {
    Header header;
    channel_.signal(kEngineReads);
    channel_.read(writableBytesOf(header));
    // Checked before the payload is allocated, so a bad header cannot ask for more than
    // kMappingSize.
    TARN_CHECK(header.payloadSize <= kMappingSize && header.mode == transferModeFor(header.payloadSize),
               "The transfer mode does not suit the payload");

    Message message{header.command, std::vector<std::byte>(header.payloadSize)};
    if (header.mode == TransferMode::mapped) {
        std::ranges::copy(channel_.shared(header.payloadSize), message.payload.begin());
    } else {
        channel_.read(message.payload);
    }
    return message;
}

void EngineTransport::acknowledge(const Message& message) const {
    if (transferModeFor(message.payload.size()) == TransferMode::mapped) signalReady();
}

void EngineTransport::reply(std::span<const std::byte> bytes) const {
    if (bytes.size() <= kMaxMessageSize) {
        channel_.wait(kHostReads);
        channel_.write(bytes);
    } else {
        std::ranges::copy(bytes, channel_.shared(bytes.size()).begin());
        // The signal must follow the copy, or the host could read unfinished bytes.
        signalReady();
    }
}

}  // namespace Tarn::DazedIdarodar::Engine
