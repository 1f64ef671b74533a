#pragma once

#include <exception>
#include <memory>
#include <span>
#include <utility>

#include "platform/wux/Wux.h"

// The library's binding to Wux, the framework's registry of procedures by name.

/// 1 when bound, now or already; 0 otherwise. A bind that fails, or throws, leaves the library unbound.
int BindWUXInterfaces(Wux::GetAddressProc getAddress);
void UnbindWUXInterfaces();

/// Looks up each name, last to first. A missing one gives 0 during start-up and throws a `CWUXError` after it.
int BindWUXProcTable(std::span<const Wux::ProcName> names, const char* interfaceName, Wux::Proc* pTable);

/// 0 before the first bind.
std::uint32_t GetWUXUnregisterCount();

/// `BindWUXProcTable` for a whole interface, which is left alone unless every procedure is found.
template <class Interface>
int BindWUXInterface(Interface& interface) {
    Wux::ProcTable<Interface> procs{};
    if (!BindWUXProcTable(Interface::kProcs, Interface::kName, procs.data())) return 0;
    interface = std::bit_cast<Interface>(procs);
    return 1;
}

/// An interface that is looked up anew whenever Wux has unregistered any.
template <class Interface, int (*bind)(Interface&) = BindWUXInterface<Interface>>
class WUXBoundTable {
public:
    /// Null when it cannot be bound.
    const Interface* ensure() {
        if (const std::uint32_t count = GetWUXUnregisterCount(); count != countAtBind_) {
            bUsable_ = false;
            if (!bind(interface_)) return nullptr;
            countAtBind_ = count;
            bUsable_ = true;
        }
        return get();
    }

    const Interface* get() const { return bUsable_ ? &interface_ : nullptr; }
    void forget() { bUsable_ = false; }

private:
    Interface interface_{};
    std::uint32_t countAtBind_ = 0;
    bool bUsable_ = false;
};

/// Binds on construction and, unless released, unbinds on destruction.
class ScopedWuxInitializer {
public:
    explicit ScopedWuxInitializer(Wux::GetAddressProc getAddress);
    ~ScopedWuxInitializer();
    ScopedWuxInitializer(const ScopedWuxInitializer&) = delete;
    ScopedWuxInitializer& operator=(const ScopedWuxInitializer&) = delete;

    void release() { bOwner_ = false; }

private:
    bool bOwner_ = true;
};

namespace WUX_T_NMT {

/// A Wux error as an exception. It is empty when it was made while the error interface was not bound.
class CWUXError : public std::exception {
public:
    CWUXError() = default;
    CWUXError(const char* message, const char* component);
    explicit CWUXError(Wux::CoreError error);
    /// Takes over a reference.
    explicit CWUXError(Wux::Error* pHandle);

    Wux::Error* handle() const { return pHandle_.get(); }
    const char* what() const noexcept override;

private:
    std::shared_ptr<Wux::Error> pHandle_;
    std::shared_ptr<const char> pMessage_;
};

/// A process-wide object that is initialised with the binding and terminated with it.
class LazyTerminate {
public:
    LazyTerminate();
    virtual ~LazyTerminate();
    LazyTerminate(const LazyTerminate&) = delete;
    LazyTerminate& operator=(const LazyTerminate&) = delete;

    virtual bool initialize() { return true; }
    virtual void terminate() {}
    /// Forgets what it holds without calling into Wux.
    virtual void reset() {}
};

}  // namespace WUX_T_NMT
