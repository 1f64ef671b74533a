#pragma once

#include "backend_jex/engine/Protocol.h"

namespace Tarn::DazedIdarodar::Engine {

struct Message {
    Command command;
    std::vector<std::byte> payload;
};

/// The engine's end of the link to the host that started it. Everything throws once the host is gone.
class EngineTransport {
public:
    /// Tells the host that the engine is up.
    EngineTransport() { signalReady(); }

    /// The next message, in memory that the host cannot change.
    Message receive() const;
    /// The host waits for this after a large payload. Given last, it also says that the command succeeded.
    void acknowledge(const Message& message) const;
    void reply(std::span<const std::byte> bytes) const;
    void signalReady() const { channel_.signal(kReady); }

private:
    OS::Channel channel_{kChannelShape};
};

}  // namespace Tarn::DazedIdarodar::Engine
