// Answers a message without a payload with the last payload that it was sent.

#include "backend_jex/engine/EngineTransport.h"

using namespace Tarn::DazedIdarodar::Engine;

int main() try {
    const EngineTransport transport;
    std::vector<std::byte> last;
    for (Message message = transport.receive(); message.command != Command::quit; message = transport.receive()) {
        transport.acknowledge(message);
        if (message.payload.empty()) {
            transport.reply(last);
        } else {
            last = message.payload;
        }
    }
} catch (const std::exception&) {
    return 1;
}
