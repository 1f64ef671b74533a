#pragma once

#include <system_error>

#include "backend_jex/engine/Protocol.h"
#include "platform/core/Exceptions.h"

/// The test engine has ended, or never started. The text says what became of it, and names no place in the source.
class JEXEngineLostException final : public Tarn::InternalException {
public:
    explicit JEXEngineLostException(std::string_view text) : InternalException(text) {}
};

/// The host's end of the link to a device that runs per-pixel code. It serves one thread at a time.
class JEXHostBase {
public:
    using Command = Tarn::DazedIdarodar::Engine::Command;

    static constexpr char kNotRunning[] = "false && \"JEX engine not running!\"";

    virtual ~JEXHostBase() = default;

    // Each of these answers whether it succeeded.
    virtual bool SendCommand(Command command, std::span<const std::byte> payload) = 0;
    virtual bool Request(Command command, std::span<std::byte> reply) = 0;
    virtual bool WritePipe(std::span<const std::byte> message) = 0;
    virtual bool Receive(std::span<std::byte> reply) = 0;
    virtual bool WaitForEngine() = 0;

    /// Hangs up, and waits for the engine to end.
    virtual void Close() = 0;

    // The same for callers that cannot go on without the engine: these throw `JEXEngineLostException`.
    void send(Command command, std::span<const std::byte> payload = {});
    void request(Command command, std::span<std::byte> reply);
    /// Waits for the end of a run. Throws `CPURuntimeException` for a kernel's failure, after which the engine ends,
    /// and `JEXEngineLostException` for an engine that ended otherwise.
    void awaitRun();

    template <class T>
    void sendValue(Command command, const T& value) {
        send(command, Tarn::DazedIdarodar::Engine::bytesOf(value));
    }
    template <class T>
    T requestValue(Command command) {
        T value{};
        request(command, Tarn::DazedIdarodar::Engine::writableBytesOf(value));
        return value;
    }

    /// Has the engine compile SM4 records for the current kernel, and throws what the JIT would have thrown here.
    void compile(std::span<const std::byte> records);

    /// The listing of a kernel's machine code.
    std::string disassemble(uint32_t kernel);

protected:
    /// What the exceptions say once the engine cannot be reached.
    std::string m_whyLost = kNotRunning;
    /// Whether the engine ended because a kernel failed.
    bool m_bKernelFailed = false;

private:
    [[noreturn]] void throwLost() const;
    /// A text of `length` bytes, which follows a reply.
    std::string receiveText(uint32_t length);
};

/// The test engine, as a child process. After one failure it stays closed, since the two ends are then out of step.
class JEXHost_CPU final : public JEXHostBase {
public:
    /// The first argument is the engine's path. An engine that does not start is reported, and not running.
    explicit JEXHost_CPU(const std::vector<std::string>& arguments);
    ~JEXHost_CPU() override;

    /// Null unless the engine is running.
    const Tarn::OS::ChildProcess* pEngine() const { return m_channel ? m_channel->pChild() : nullptr; }

    bool SendCommand(Command command, std::span<const std::byte> payload) override;
    bool Request(Command command, std::span<std::byte> reply) override;
    bool WritePipe(std::span<const std::byte> message) override;
    bool Receive(std::span<std::byte> reply) override;
    bool WaitForEngine() override;
    void Close() override { lose(); }

private:
    template <class Action>
    bool attempt(Action action);
    void fail(const std::system_error& error);
    /// Hangs up, and notes how the engine ended.
    void lose();

    std::optional<Tarn::OS::Channel> m_channel;
};
