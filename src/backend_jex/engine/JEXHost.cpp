#include "backend_jex/engine/JEXHost.h"

#include <algorithm>

#include "backend_jex/engine/Progress.h"
#include "platform/core/Exceptions.h"

using namespace Tarn::DazedIdarodar::Engine;

void JEXHostBase::send(Command command, std::span<const std::byte> payload) {
    TARN_CHECK(payload.size() <= kMappingSize, "The payload is too large for the JEX engine");
    TARN_CHECK(SendCommand(command, payload), kNotRunning);
}

void JEXHostBase::request(Command command, std::span<std::byte> reply) {
    TARN_CHECK(Request(command, reply), kNotRunning);
}

std::string JEXHostBase::disassemble(uint32_t kernel) {
    sendValue(Command::setKernel, kernel);
    const auto length = requestValue<uint32_t>(Command::disassemble);
    if (length > kMappingSize) {
        Close();
        TARN_FAIL("The JEX engine announced more text than it can send");
    }
    std::string text(length, '\0');
    TARN_CHECK(text.empty() || Receive(std::as_writable_bytes(std::span(text))), kNotRunning);
    return text;
}

JEXHost_CPU::JEXHost_CPU(const std::vector<std::string>& arguments) {
    std::string commandLine;
    for (const std::string& argument : arguments) commandLine += (commandLine.empty() ? "" : " ") + argument;
    printProgress("HOST: Executing %s...\n", commandLine.c_str());
    try {
        m_channel.emplace(kChannelShape, arguments);
        m_channel->wait(kReady);
    } catch (const std::system_error& error) {
        fail(error);
    }
}

JEXHost_CPU::~JEXHost_CPU() {
    SendCommand(Command::quit, {});
}

template <class Action>
bool JEXHost_CPU::attempt(Action action) {
    try {
        if (m_channel) action(*m_channel);
    } catch (const std::system_error& error) {
        fail(error);
    }
    return m_channel.has_value();
}

void JEXHost_CPU::fail(const std::system_error& error) {
    printProgress("Host: Error %d: %s\n", error.code().value(), error.what());
    Close();
}

bool JEXHost_CPU::SendCommand(Command command, std::span<const std::byte> payload) {
    const Header header{command, transferModeFor(payload.size()), payload.size()};
    if (header.mode == TransferMode::mapped) {
        return attempt([&](auto& channel) { std::ranges::copy(payload, channel.shared(payload.size()).begin()); }) &&
               WritePipe(bytesOf(header)) && WaitForEngine();
    }
    std::array<std::byte, kMaxMessageSize> message;
    std::ranges::copy(bytesOf(header), message.begin());
    std::ranges::copy(payload, message.begin() + sizeof header);
    return WritePipe({message.data(), sizeof header + payload.size()});
}

bool JEXHost_CPU::Request(Command command, std::span<std::byte> reply) {
    return SendCommand(command, {}) && Receive(reply);
}

bool JEXHost_CPU::WritePipe(std::span<const std::byte> message) {
    return attempt([&](auto& channel) {
        channel.wait(kEngineReads);
        channel.write(message);
    });
}

bool JEXHost_CPU::Receive(std::span<std::byte> reply) {
    return attempt([&](auto& channel) {
        if (reply.size() <= kMaxMessageSize) {
            channel.signal(kHostReads);
            channel.read(reply);
        } else {
            const std::span<const std::byte> shared = channel.shared(reply.size());
            channel.wait(kReady);
            std::ranges::copy(shared, reply.begin());
        }
    });
}

bool JEXHost_CPU::WaitForEngine() {
    return attempt([](auto& channel) { channel.wait(kReady); });
}
