/*
 * Binds the library to the host framework's function tables through one process-wide `binding`,
 * and wraps the framework's errors as exceptions. Binding stores the address lookup, fills the
 * start-up tables and then initialises the registered lazy objects; unbinding terminates those
 * objects before it drops the lookup. Error objects depend on the same state: without the error
 * and string tables they hold neither handle nor message.
 */
#include "glue/WuxGlue.h"

#include <list>

#include "platform/core/Exceptions.h"

using WUX_T_NMT::CWUXError;
using WUX_T_NMT::LazyTerminate;

namespace {

constexpr const char* kComponent = "WUX";

/// Unbinding clears only `getAddress`: tables outlive it, and the next bind keeps those that are not stale.
struct Binding {
    Wux::GetAddressProc getAddress = nullptr;
    const Wux::UnregisterCounter* pUnregisterCounter = nullptr;
    // While false, a missing entry makes `BindWUXProcTable` return 0; once true, it throws.
    bool bStrict = false;
    WUXBoundTable<Wux::ContainerInterface> containers;
    WUXBoundTable<Wux::ErrorInterface> errors;
    WUXBoundTable<Wux::StringInterface> strings;
    WUXBoundTable<Wux::MemoryInterface> memory;
    CWUXError genericError;
    CWUXError outOfMemoryError;
} binding;

/// The newest first.
std::list<LazyTerminate*>& lazyObjects() {
    // Built on first use, so static objects in other files can register in whatever order they are
    // constructed. It also outlives them, as their destructors require.
    static std::list<LazyTerminate*> objects;
    return objects;
}

bool initializes(LazyTerminate& object) {
    try {
        return object.initialize();
    } catch (...) {
        return false;
    }
}

// All or nothing. With C, B, A in the list and B failing, C is terminated again, B is not, and A
// is never reached.
bool initializeLazyObjects() {
    for (LazyTerminate* pObject : lazyObjects()) {
        if (initializes(*pObject)) continue;
        for (LazyTerminate* pEarlier : lazyObjects()) {
            if (pEarlier == pObject) return false;
            pEarlier->terminate();
        }
    }
    return true;
}

bool bindStartUpInterfaces() {
    Wux::BaseInterface base;
    if (!Wux::resolve(binding.getAddress, base)) return false;
    binding.pUnregisterCounter = base.GetUnregisterCountAddr();
    // An earlier binding may have left this true, and throwing is of no use until errors can be
    // built.
    binding.bStrict = false;

    // Errors and strings come first, since it takes both to report a missing interface.
    if (!binding.errors.ensure() || !binding.strings.ensure()) return false;
    binding.genericError = CWUXError(Wux::genericError);
    binding.outOfMemoryError = CWUXError(Wux::outOfMemoryError);
    if (!binding.genericError.handle()) return false;
    if (!binding.containers.ensure() || !binding.memory.ensure()) throw CWUXError("Missing Interface", kComponent);

    // From here on a missing interface can be reported in full, so lookups may throw, including
    // those made by the lazy objects.
    binding.bStrict = true;
    return initializeLazyObjects();
}

void dropBinding() {
    binding.genericError = binding.outOfMemoryError = CWUXError();
    binding.getAddress = nullptr;
}

}  // namespace

// Calls are not counted: a second one returns 1 without looking at its argument, and a single
// unbind undoes them all. A failure, whether returned or thrown, leaves nothing bound, so a later
// call can try again.
int BindWUXInterfaces(Wux::GetAddressProc getAddress) {
    if (binding.getAddress) return 1;
    // Must be set before the tables are bound, as `BindWUXProcTable` looks entries up through it.
    binding.getAddress = getAddress;
    try {
        if (bindStartUpInterfaces()) return 1;
    } catch (...) {
        dropBinding();
        throw;
    }
    dropBinding();
    return 0;
}

void UnbindWUXInterfaces() {
    if (!binding.getAddress) return;
    for (LazyTerminate* pObject : lazyObjects()) pObject->terminate();
    dropBinding();
}

// `pTable` needs room for as many entries as `names` has. On failure the table is only partly
// written and must not be used: with three names and the middle one missing, entry 2 is set, entry
// 1 is null and entry 0 is untouched.
int BindWUXProcTable(std::span<const Wux::ProcName> names, const char* interfaceName, Wux::Proc* pTable) {
    if (!binding.getAddress) return 0;
    for (std::size_t i = names.size(); i-- > 0;) {
        pTable[i] = binding.getAddress(interfaceName, names[i].shortName, names[i].longName);
        if (pTable[i]) continue;
        if (binding.bStrict) throw CWUXError("", kComponent);
        return 0;
    }
    return 1;
}

// Gives 0 until the first bind has found the counter. The counter's address is kept after
// unbinding.
std::uint32_t GetWUXUnregisterCount() {
    return binding.pUnregisterCounter ? binding.pUnregisterCounter->load() : 0;
}

ScopedWuxInitializer::ScopedWuxInitializer(Wux::GetAddressProc getAddress) {
    TARN_CHECK(BindWUXInterfaces(getAddress) != 0, "nResult != 0");
}

ScopedWuxInitializer::~ScopedWuxInitializer() {
    if (bOwner_) UnbindWUXInterfaces();
}

namespace WUX_T_NMT {

CWUXError::CWUXError(const char* message, const char* component)
    : CWUXError(binding.errors.get() ? binding.errors.get()->NewError(message, component, nullptr, nullptr, 0)
                                     : nullptr) {}

CWUXError::CWUXError(Wux::CoreError error)
    : CWUXError(binding.errors.get() ? binding.errors.get()->GetCoreError(error) : nullptr) {}

// The message is fetched now, so that `what` cannot fail.
CWUXError::CWUXError(Wux::Error* pHandle) {
    const auto* pErrors = binding.errors.get();
    const auto* pStrings = binding.strings.get();
    if (!pHandle || !pErrors || !pStrings) return;

    // Ownership is taken before the message is fetched, so the handle is released even if the next
    // lines throw.
    pHandle_.reset(pHandle, pErrors->Release);
    const std::shared_ptr<Wux::StringAtom> pAtom(pErrors->GetErrorMessage(pHandle), pStrings->DeleteStringAtom);
    if (!pAtom) throw std::bad_alloc();
    // Points at the characters but shares ownership of the atom, which keeps the text alive as
    // long as any copy of the error.
    pMessage_ = {pAtom, pStrings->GetCString(pAtom.get())};
}

const char* CWUXError::what() const noexcept {
    return pMessage_ ? pMessage_.get() : "Invalid CWUXError";
}

LazyTerminate::LazyTerminate() {
    lazyObjects().push_front(this);
}

LazyTerminate::~LazyTerminate() {
    lazyObjects().remove(this);
}

}  // namespace WUX_T_NMT
