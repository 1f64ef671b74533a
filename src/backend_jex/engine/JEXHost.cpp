/*
 * Carries commands to the engine process and turns a broken link into exceptions. Once the engine
 * is up, channel work runs inside `attempt`, where a system error ends in `lose`, which hangs up
 * and records why. The base class builds on the calls that answer a bool, and throws from the
 * recorded reason when one answers false. After a loss the channel stays empty, so later calls
 * fail at once with that same reason.
 */
#include "backend_jex/engine/JEXHost.h"

#include <algorithm>

#include "backend_jex/JITRefusals.h"
#include "backend_jex/engine/Progress.h"
#include "platform/core/Exceptions.h"

using namespace Tarn::DazedIdarodar::Engine;

namespace {

std::string endText(const Tarn::OS::ProcessEnd& end) {
    using enum Tarn::OS::ProcessEnd::Kind;
    const std::string text = "The test engine ended";
    switch (end.kind) {
        case exited: return text + ": exit status " + std::to_string(end.number);
        case killed: return text + ": killed by signal " + std::to_string(end.number);
        case unknown: break;
    }
    return text;
}

}  // namespace

void JEXHostBase::send(Command command, std::span<const std::byte> payload) {
    TARN_CHECK(payload.size() <= kMappingSize, "The payload is too large for the JEX engine");
    if (!SendCommand(command, payload)) throwLost();
}

void JEXHostBase::request(Command command, std::span<std::byte> reply) {
    if (!Request(command, reply)) throwLost();
}

void JEXHostBase::awaitRun() {
    if (WaitForEngine()) return;
    // `lose` has set this flag during the failed wait, from the engine's exit status.
    if (m_bKernelFailed) throw Tarn::CPURuntimeException(Tarn::CPURuntimeException::ExceptionCondition::divisionByZero);
    throwLost();
}

void JEXHostBase::throwLost() const {
    throw JEXEngineLostException(m_whyLost);
}

std::string JEXHostBase::receiveText(uint32_t length) {
    if (length > kMappingSize) {
        // The announced bytes are still unread, so a later command would find the two ends out of
        // step.
        Close();
        TARN_FAIL("The JEX engine announced more text than it can send");
    }
    std::string text(length, '\0');
    // An empty text has no bytes to wait for, so `Receive` and its signal are skipped.
    if (!text.empty() && !Receive(std::as_writable_bytes(std::span(text)))) throwLost();
    return text;
}

void JEXHostBase::compile(std::span<const std::byte> records) {
    using Tarn::DazedIdarodar::JITNesting;
    using Tarn::DazedIdarodar::JITNestingException;
    send(Command::compile, records);
    CompileReply reply{};
    if (!Receive(writableBytesOf(reply))) throwLost();
    // Read before the outcome is looked at, even after a success, so that no text is left in the
    // channel when a case returns or throws.
    const std::string text = receiveText(reply.textLength);
    switch (reply.outcome) {
        case CompileOutcome::compiled: return;
        case CompileOutcome::outOfMemory: throw std::bad_alloc();
        case CompileOutcome::beyondLimit: throw Tarn::BeyondLimitException(text);
        case CompileOutcome::nestedTooDeeply: throw JITNestingException(JITNesting::constructs, text);
        case CompileOutcome::maskLevels: throw JITNestingException(JITNesting::maskLevels, text);
        case CompileOutcome::fault: break;
    }
    TARN_FAIL("The test engine could not compile the kernel: " + text);
}

std::string JEXHostBase::disassemble(uint32_t kernel) {
    sendValue(Command::setKernel, kernel);
    return receiveText(requestValue<uint32_t>(Command::disassemble));
}

JEXHost_CPU::JEXHost_CPU(const std::vector<std::string>& arguments) {
    std::string commandLine;
    for (const std::string& argument : arguments) commandLine += (commandLine.empty() ? "" : " ") + argument;
    printProgress("HOST: Executing %s...\n", commandLine.c_str());
    try {
        // If this throws, `m_channel` is still empty and `fail` reports an engine that did not
        // start. If the wait throws, the channel exists, and the way the process ended is reported
        // instead.
        m_channel.emplace(kChannelShape, arguments);
        m_channel->wait(kReady);
    } catch (const std::system_error& error) {
        fail(error);
    }
}

JEXHost_CPU::~JEXHost_CPU() {
    SendCommand(Command::quit, {});
}

// The answer is whether the channel still exists afterwards: a system error makes `fail` empty it,
// and without a channel the action is not run.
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
    if (!m_channel) m_whyLost = "The test engine did not start: " + error.code().message();
    lose();
}

void JEXHost_CPU::lose() {
    if (!m_channel) return;
    const Tarn::OS::ProcessEnd end = m_channel->hangUp();
    m_channel.reset();
    // Both parts matter: exit status 3 is a kernel's failure, but signal 3 is not.
    m_bKernelFailed = end.kind == Tarn::OS::ProcessEnd::exited && end.number == kKernelFailed;
    m_whyLost = m_bKernelFailed ? "The test engine ended after a kernel's integer division by zero" : endText(end);
}

bool JEXHost_CPU::SendCommand(Command command, std::span<const std::byte> payload) {
    const Header header{command, transferModeFor(payload.size()), payload.size()};
    // The header takes 16 of a message's 128 bytes, so a payload of 112 bytes goes inline and one
    // of 113 is mapped. A mapped payload is copied before the header announces it, and the wait
    // keeps the next transfer from overwriting it too early.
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
        // A reply has no header, so the stream takes up to the full 128 bytes of it.
        if (reply.size() <= kMaxMessageSize) {
            channel.signal(kHostReads);
            channel.read(reply);
        } else {
            const std::span<const std::byte> shared = channel.shared(reply.size());
            // The span only names the memory; its bytes are the reply once the engine has
            // signalled.
            channel.wait(kReady);
            std::ranges::copy(shared, reply.begin());
        }
    });
}

bool JEXHost_CPU::WaitForEngine() {
    return attempt([](auto& channel) { channel.wait(kReady); });
}
