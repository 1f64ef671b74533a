// The test engine. The library starts it from the folder of the host's program, and hands it the channel to talk on.

#include <cstdlib>
#include <iostream>
#include <optional>
#include <system_error>

#include "Library.h"
#include "backend_jex/engine/JEXEngine.h"
#include "platform/Siblings.h"
#include "platform/core/Exceptions.h"

using namespace Tarn::DazedIdarodar;

namespace {

void serve(const Engine::EngineTransport& transport) {
    const Tarn::AutoSiblings siblings;
    const AutoInitializer library;
    Engine::JEXEngine engine(transport);
    while (true) {
        const Engine::Message message = transport.receive();
        if (message.command == Engine::Command::quit) return;
        // The payload is a copy by now, so the host may use the shared memory again, for a reply among others.
        transport.acknowledge(message);
        engine.handleEngineCommand(message.command, message.payload);
    }
}

int fail(const char* reason) {
    std::cerr << "JEX: " << reason << '\n';
    return EXIT_FAILURE;
}

/// Someone has started the engine by hand, or the channel that the library hands over is not there.
int failWithoutHost(const std::system_error& error) {
    std::cerr << Engine::kProgramName
              << " is the test engine of Vornik's CPU back end, which the library starts itself when a host sets "
                 "IR2JEXPerPixelFunctionsBackEndCompiler::m_pExtArgs; it is not run by hand (it has no host to talk "
                 "to: "
              << error.code().message() << ")\n";
    return EXIT_FAILURE;
}

}  // namespace

int main() {
    std::optional<Engine::EngineTransport> transport;
    try {
        transport.emplace();
    } catch (const std::system_error& error) {
        return failWithoutHost(error);
    }
    try {
        serve(*transport);
        return EXIT_SUCCESS;
    } catch (const Tarn::CPURuntimeException& exception) {
        fail(exception.what());
        return Engine::kKernelFailed;
    } catch (const std::exception& exception) {
        return fail(exception.what());
    } catch (...) {
        return fail("The JIT failed");
    }
}
