// The test engine. The library starts it from the folder of the host's program, and hands it the channel to talk on.

#include <cstdlib>
#include <iostream>

#include "Library.h"
#include "backend_jex/engine/JEXEngine.h"
#include "platform/Siblings.h"

using namespace Tarn::DazedIdarodar;

namespace {

void serve(const Engine::EngineTransport& transport) {
    const Tarn::AutoSiblings siblings;
    const AutoInitializer library;
    Engine::JEXEngine engine(transport);
    while (true) {
        const Engine::Message message = transport.receive();
        if (message.command == Engine::Command::quit) return;
        engine.handleEngineCommand(message.command, message.payload);
        transport.acknowledge(message);
    }
}

int fail(const char* reason) {
    std::cerr << "JEX: " << reason << '\n';
    return EXIT_FAILURE;
}

}  // namespace

int main() try {
    serve(Engine::EngineTransport());
    return EXIT_SUCCESS;
} catch (const std::exception& exception) {
    return fail(exception.what());
} catch (...) {
    return fail("The JIT failed");
}
